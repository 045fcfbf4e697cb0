/*
 * Turns layout XML into a tree of controls bound to a manager. Create fetches the text from the
 * skin source and hands it to CreateFromText, which parses it, applies the window settings to the
 * manager and then lets TreeBuilder create the controls recursively. The order is essential:
 * default styles are looked up while each control is built, so they have to be registered first.
 * Image files named along the way are reported to the manager.
 */
#include "dui/ui_dialog_builder.h"

#include <tinyxml2.h>

#include "dui/ui_attr.h"
#include "dui/ui_button.h"
#include "dui/ui_container.h"
#include "dui/ui_image.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_progress.h"
#include "dui/ui_rich_edit.h"
#include "host/text.h"

namespace DuiLib {

namespace {

// tinyxml2 returns null for an attribute that is absent; that becomes an empty string here.
CDuiString wide(const char* utf8) {
  return utf8 ? host::utf8_to_wide(utf8) : CDuiString();
}

// Tags are matched exactly, including case. The caller owns the new control until it is added to a
// container.
CControlUI* make_builtin(const CDuiString& tag) {
  if (tag == L"Control") return new CControlUI;
  if (tag == L"Container") return new CContainerUI;
  if (tag == L"VerticalLayout") return new CVerticalLayoutUI;
  if (tag == L"TabLayout") return new CTabLayoutUI;
  if (tag == L"Label") return new CLabelUI;
  if (tag == L"Text") return new CTextUI;
  if (tag == L"Button") return new CButtonUI;
  if (tag == L"Progress") return new CProgressUI;
  if (tag == L"RichEdit") return new CRichEditUI;
  if (tag == L"ScrollBar") return new CScrollBarUI;
  return nullptr;
}

// These elements sit beside the controls under the window, and the search for the root control
// must pass over them.
bool is_window_setting(const CDuiString& tag) {
  return tag == L"Font" || tag == L"Default" || tag == L"Image";
}

// Attributes that describe an image ("bkimage", "normalimage", "thumbhotimage", ...) name a file
// the skin must hold.
void note_image(CPaintManagerUI* manager, std::wstring_view name, const CDuiString& value) {
  if (!name.ends_with(L"image")) return;
  TImageDrawUI draw = TImageDrawUI::Parse(value);
  if (draw.valid) manager->AddImageReference(draw.file);
}

// Carries the callback and manager through the recursion. The callback may be null, the manager
// must not be.
class TreeBuilder {
 public:
  TreeBuilder(IDialogBuilderCallback* callback, CPaintManagerUI* manager)
      : callback_(callback), manager_(manager) {}

  // Builds the control of element (and its children) under parent; nullptr for unknown tags.
  CControlUI* Build(const tinyxml2::XMLElement* element, CContainerUI* parent) {
    CDuiString tag = wide(element->Name());
    CControlUI* control = make_builtin(tag);
    // Built-in tags win; the callback is asked only about the others.
    if (control == nullptr && callback_ != nullptr) control = callback_->CreateControl(tag.c_str());
    if (control == nullptr) return nullptr;  // an unknown tag is skipped with its children
    // Attaching comes before the attributes so that setters already find a manager. A parent
    // passes on its own manager and takes ownership; a root has no parent, so it is left to the
    // caller.
    if (parent != nullptr)
      parent->Add(control);
    else
      control->SetManager(manager_, nullptr);
    // Defaults go first so that the element's own attributes override them: a default width of 80
    // and width="100" on the element end at 100.
    CDuiString style = manager_->GetDefaultAttributeList(tag);
    if (!style.empty()) control->ApplyAttributeList(style);
    for (auto* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
      const CDuiString name = wide(a->Name()), value = wide(a->Value());
      note_image(manager_, name, value);
      control->SetAttribute(name.c_str(), value.c_str());
    }
    // GetInterface returns a void pointer, and the cast is valid because the "Container" answer
    // comes from CContainerUI itself, for derived layouts too. Children of a control that is no
    // container are ignored.
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    // Children follow the attributes, so a tab layout knows its selected index before its pages
    // are added.
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
      if (container != nullptr) Build(child, container);
    }
    return control;
  }

 private:
  IDialogBuilderCallback* callback_;
  CPaintManagerUI* manager_;
};

void apply_window(const tinyxml2::XMLElement* window, CPaintManagerUI* manager) {
  for (auto* a = window->FirstAttribute(); a != nullptr; a = a->Next()) {
    std::string_view name = a->Name();
    CDuiString value = wide(a->Value());
    if (name == "size") {
      SIZE size = attr::to_size(value);
      manager->SetInitSize(size.cx, size.cy);
    } else if (name == "caption") {
      manager->SetCaptionRect(attr::to_rect(value));
    } else if (name == "bktrans") {
      manager->SetLayered(attr::to_bool(value));
    }
  }
  for (auto* e = window->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    std::string_view tag = e->Name();
    if (tag == "Font") {
      // A missing or unreadable size falls back to 12, and missing flags to false.
      TFontInfo font{wide(e->Attribute("name")), e->IntAttribute("size", 12),
                     e->BoolAttribute("bold"), e->BoolAttribute("underline"),
                     e->BoolAttribute("italic")};
      // A font without an id is not registered under a number but can still become the default
      // font.
      int id = e->IntAttribute("id", -1);
      if (id >= 0) manager->AddFont(id, font);
      if (e->BoolAttribute("default"))
        manager->SetDefaultFont(font.name, font.size, font.bold, font.underline, font.italic);
    } else if (tag == "Default") {
      const CDuiString list = wide(e->Attribute("value"));
      // Images named only in a default style are reported here, since Build reports just the
      // attributes written on elements.
      for (const auto& [name, value] : attr::split_list(list)) note_image(manager, name, value);
      manager->AddDefaultAttributeList(wide(e->Attribute("name")), list);
    }
  }
}

}  // namespace

CControlUI* CDialogBuilder::Create(const CDuiString& xml_file, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
  if (manager == nullptr || manager->GetSkinSource() == nullptr) return nullptr;
  auto bytes = manager->GetSkinSource()->Read(xml_file);
  if (!bytes) return nullptr;
  return CreateFromText(*bytes, callback, manager);
}

CControlUI* CDialogBuilder::CreateFromText(std::string_view xml, IDialogBuilderCallback* callback,
                                           CPaintManagerUI* manager) {
  if (manager == nullptr) return nullptr;
  // The UTF-8 byte order mark is three bytes long and is not part of the markup.
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return nullptr;
  const tinyxml2::XMLElement* window = doc.FirstChildElement("Window");
  if (window == nullptr) return nullptr;
  // Fonts and default styles must be known before the controls that use them are made.
  apply_window(window, manager);
  TreeBuilder builder(callback, manager);
  for (auto* e = window->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    if (is_window_setting(wide(e->Name()))) continue;
    // The first element that yields a control becomes the root and ends the search; elements after
    // it are not built. One that yields none is passed over.
    if (CControlUI* root = builder.Build(e, nullptr)) return root;
  }
  return nullptr;
}

}  // namespace DuiLib
