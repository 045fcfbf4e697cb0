#include "update_list.h"

#include <tinyxml2.h>

#include <algorithm>

namespace publish {

namespace {

void add_entries(tinyxml2::XMLElement* section, const std::vector<ListEntry>& entries) {
  for (const ListEntry& entry : entries) {
    tinyxml2::XMLElement* item = section->InsertNewChildElement("File");
    // Windows names: the client was built against lists made on Windows.
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    item->InsertNewChildElement("N")->SetText(name.c_str());
    item->InsertNewChildElement("M")->SetText(entry.md5.c_str());
    item->InsertNewChildElement("URL")->SetText(entry.url.c_str());
    item->InsertNewChildElement("L")->SetText(std::to_string(entry.size).c_str());
    item->InsertNewChildElement("SHA256")->SetText(entry.sha256.c_str());
    if (entry.type != 0) item->InsertNewChildElement("TP")->SetText(entry.type);
  }
}

}  // namespace

std::string make_update_list(int version, const std::string& channel,
                             const std::vector<ListEntry>& files,
                             const std::vector<ListEntry>& packages) {
  tinyxml2::XMLDocument document;
  document.InsertEndChild(document.NewDeclaration());
  tinyxml2::XMLElement* root = document.NewElement("UpdateList");
  document.InsertEndChild(root);
  root->InsertNewChildElement("Version")->SetText(version);
  tinyxml2::XMLElement* product = root->InsertNewChildElement("Product");
  product->SetAttribute("basechannel", channel.c_str());
  add_entries(product, files);
  add_entries(root->InsertNewChildElement("ZipFiles"), packages);
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  return printer.CStr();
}

}  // namespace publish
