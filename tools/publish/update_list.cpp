/*
 * Turns list entries into the XML text of the update list and builds the URLs that go into it.
 * make_update_list creates the document skeleton and has add_entries fill the sections for single
 * files and packages in the same format. Entries appear in the order they are given; nothing here
 * sorts them or drops duplicates.
 */
#include "update_list.h"

#include <tinyxml2.h>

#include <algorithm>
#include <sstream>

#include "kx_common/net/http_client.h"

namespace publish {

namespace {

void add_entries(tinyxml2::XMLElement* section, const std::vector<ListEntry>& entries) {
  for (const ListEntry& entry : entries) {
    tinyxml2::XMLElement* item = section->InsertNewChildElement("File");
    // Windows names: the client was built against lists made on Windows.
    std::string name = entry.name;
    // Only the name is changed. The URL keeps its "/" separators, since it was built beforehand.
    std::replace(name.begin(), name.end(), '/', '\\');
    item->InsertNewChildElement("N")->SetText(name.c_str());
    item->InsertNewChildElement("M")->SetText(entry.md5.c_str());
    item->InsertNewChildElement("URL")->SetText(entry.url.c_str());
    item->InsertNewChildElement("L")->SetText(std::to_string(entry.size).c_str());
    item->InsertNewChildElement("SHA256")->SetText(entry.sha256.c_str());
    if (entry.type != 0) item->InsertNewChildElement("TP")->SetText(entry.type);
    // An empty URL is what marks an entry without a side file. Its size and MD5 are then not
    // looked at.
    if (!entry.side.url.empty()) {
      tinyxml2::XMLElement* side = item->InsertNewChildElement("D");
      side->SetAttribute("s", std::to_string(entry.side.size).c_str());
      side->SetAttribute("m", entry.side.md5.c_str());
      side->SetText(entry.side.url.c_str());
    }
  }
}

}  // namespace

// Escaping each component by itself keeps the separators out of it: "bin/a b.dll" adds "bin", "/"
// and the escaped "a b.dll". The first component gets no "/" before it, so base has to end in one.
std::string file_url(const std::string& base, const std::string& name) {
  std::string url = base;
  std::string component;
  std::istringstream parts(name);
  bool first = true;
  while (std::getline(parts, component, '/')) {
    url += (first ? "" : "/") + kx_common::net::url_escape(component);
    first = false;
  }
  return url;
}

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
  // The element is written even when there are no packages.
  add_entries(root->InsertNewChildElement("ZipFiles"), packages);
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  return printer.CStr();
}

}  // namespace publish
