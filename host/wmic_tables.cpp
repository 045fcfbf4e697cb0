// The four WMIC queries of the device identity, answered from SMBIOS, /proc/cpuinfo and sysfs.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/sysinfo.h"
#include "host/text.h"

namespace host {
namespace {

using Row = std::map<std::string, std::string>;  // canonical property name -> value

// Each row is keyed by the names in properties; wmic_answer takes the spelling of its headers from
// there, not from the query.
struct Table {
  std::vector<std::string> properties;  // canonical names
  std::vector<Row> rows;
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char may hold for non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<SmbiosStructure> structures_of(const SystemTables& tables, uint8_t type) {
  std::vector<SmbiosStructure> found;
  for (SmbiosStructure& s : parse_smbios(tables.smbios)) {
    if (s.type == type) found.push_back(std::move(s));
  }
  return found;
}

// "physical id" groups the logical processors of one socket; wmic lists sockets.
std::vector<Row> cpuinfo_sockets(std::string_view cpuinfo) {
  // Keeps the first block seen for each physical id: two sockets with 8 logical processors each
  // give 2 rows, not 16.
  std::vector<Row> sockets;
  std::vector<std::string> ids;
  Row current;
  const auto flush = [&] {
    if (current.empty()) return;
    // operator[] turns a missing id into an empty one, so blocks without a physical id share a
    // single row.
    const std::string id = current["physical id"];
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(id);
      sockets.push_back(current);
    }
    current.clear();
  };
  size_t at = 0;
  while (at <= cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', at);
    if (end == std::string_view::npos) end = cpuinfo.size();
    const std::string_view line = cpuinfo.substr(at, end - at);
    const size_t colon = line.find(':');
    if (trim_space(line).empty()) {
      flush();
    } else if (colon != std::string_view::npos) {
      current[trim_space(line.substr(0, colon))] = trim_space(line.substr(colon + 1));
    }
    at = end + 1;
  }
  // The text may end without a blank line, so the last block can still be open here.
  flush();
  return sockets;
}

// SMBIOS keeps the x86 processor id as EAX then EDX; wmic shows EDX first.
std::string smbios_processor_id(const SmbiosStructure& processor) {
  // The two dwords span offsets 0x08 to 0x0F, so a shorter structure gives no id.
  if (processor.formatted.size() < 0x10) return {};
  const auto dword = [&](size_t offset) {
    return static_cast<uint32_t>(processor.Word(offset) | processor.Word(offset + 2) << 16);
  };
  char text[17];
  // EAX 0x000906EA at 0x08 and EDX 0xBFEBFBFF at 0x0C give "BFEBFBFF000906EA": 16 digits, plus the
  // terminator that makes text 17 long.
  std::snprintf(text, sizeof text, "%08X%08X", dword(0x0C), dword(0x08));
  return text;
}

// cpuinfo decides the number of rows when it has any; SMBIOS structures are matched to them by
// position and fill only fields that are still empty.
Table processors(const SystemTables& tables) {
  Table table{{"Manufacturer", "Name", "ProcessorId"}, {}};
  const std::vector<SmbiosStructure> smbios = structures_of(tables, 4);
  std::vector<Row> sockets = cpuinfo_sockets(tables.cpuinfo);
  // Without sockets from cpuinfo, one blank row per type 4 structure lets SMBIOS supply the
  // values; with neither source the table has no rows.
  if (sockets.empty()) sockets.resize(smbios.size());
  for (size_t i = 0; i < sockets.size(); ++i) {
    const SmbiosStructure* socket = i < smbios.size() ? &smbios[i] : nullptr;
    Row row;
    row["Manufacturer"] = sockets[i]["vendor_id"];
    row["Name"] = sockets[i]["model name"];
    row["ProcessorId"] = tables.processor_id;
    if (socket != nullptr) {
      if (row["Manufacturer"].empty()) row["Manufacturer"] = socket->String(0x07);
      if (row["Name"].empty()) row["Name"] = socket->String(0x10);
      if (row["ProcessorId"].empty()) row["ProcessorId"] = smbios_processor_id(*socket);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

Table baseboards(const SystemTables& tables) {
  Table table{{"Manufacturer", "Product", "SerialNumber"}, {}};
  for (const SmbiosStructure& board : structures_of(tables, 2)) {
    table.rows.push_back({{"Manufacturer", board.String(0x04)},
                          {"Product", board.String(0x05)},
                          {"SerialNumber", board.String(0x07)}});
  }
  // The dmi_id values serve only when there is no SMBIOS data at all; SMBIOS data without a type 2
  // structure leaves the table empty.
  if (tables.smbios.empty()) {
    const auto fact = [&](const char* name) {
      const auto found = tables.dmi_id.find(name);
      return found == tables.dmi_id.end() ? std::string() : trim_space(found->second);
    };
    Row row{{"Manufacturer", fact("board_vendor")},
            {"Product", fact("board_name")},
            {"SerialNumber", fact("board_serial")}};
    // A row of blanks would pass for a real board; leaving it out makes wmic_answer return an
    // empty string.
    const bool any = std::any_of(row.begin(), row.end(), [](auto& p) { return !p.second.empty(); });
    if (any) table.rows.push_back(std::move(row));
  }
  return table;
}

// The last field read is the byte at 0x1A, hence the least size of 0x1B.
Table memory_chips(const SystemTables& tables) {
  Table table{{"Manufacturer", "PartNumber", "SerialNumber"}, {}};
  for (const SmbiosStructure& chip : structures_of(tables, 17)) {
    // An empty slot has size 0; the fields asked for start at 0x17.
    if (chip.Word(0x0C) == 0 || chip.formatted.size() < 0x1B) continue;
    table.rows.push_back({{"Manufacturer", chip.String(0x17)},
                          {"PartNumber", chip.String(0x1A)},
                          {"SerialNumber", chip.String(0x18)}});
  }
  return table;
}

Table disk_drives(const SystemTables& tables) {
  Table table{{"Model", "SerialNumber"}, {}};
  for (const DiskFacts& disk : tables.disks) {
    table.rows.push_back({{"Model", disk.model}, {"SerialNumber", disk.serial}});
  }
  return table;
}

// Gives false for an unknown alias, with table left as it was; the case of the alias does not
// matter.
bool table_for(std::string_view alias, const SystemTables& tables, Table& table) {
  const std::string name = lower(alias);
  if (name == "cpu") {
    table = processors(tables);
  } else if (name == "baseboard") {
    table = baseboards(tables);
  } else if (name == "memorychip") {
    table = memory_chips(tables);
  } else if (name == "diskdrive") {
    table = disk_drives(tables);
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> words_of(std::string_view query) {
  std::vector<std::string> words;
  std::string word;
  for (char c : query) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

// "wmic cpu get Name,ProcessorId" splits into five words: the alias is words[1] and the columns
// start at words[3]. The answer is a padded text table, or an empty string for a malformed query,
// an unknown alias or property, or a table without rows.
std::string wmic_answer(std::string_view query, const SystemTables& tables) {
  const std::vector<std::string> words = words_of(query);
  Table table;
  if (words.size() < 4 || lower(words[0]) != "wmic" || lower(words[2]) != "get") return {};
  if (!table_for(words[1], tables, table) || table.rows.empty()) return {};
  std::vector<std::string> columns;
  for (size_t i = 3; i < words.size(); ++i) {
    const auto known =
        std::find_if(table.properties.begin(), table.properties.end(),
                     [&](const std::string& p) { return lower(p) == lower(words[i]); });
    if (known == table.properties.end()) return {};
    // A property asked for twice, in whatever case, gives one column.
    if (std::find(columns.begin(), columns.end(), *known) == columns.end())
      columns.push_back(*known);
  }
  // wmic orders the columns by name, whatever the order asked for.
  std::sort(columns.begin(), columns.end(),
            [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  std::vector<size_t> widths;
  for (const std::string& column : columns) {
    // The header counts too: for Model with a longest value of 10, the width is 12 and the header
    // gets 7 spaces.
    size_t width = column.size();
    for (Row& row : table.rows) width = std::max(width, row[column].size());
    widths.push_back(width + 2);
  }
  const auto line = [&](const auto& cell) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string value = cell(columns[i]);
      // The widths came from these same headers and values, so the subtraction gives at least 2
      // and cannot wrap.
      text += value + std::string(widths[i] - value.size(), ' ');
    }
    return text + "\r\r\n";
  };
  std::string out = line([](const std::string& column) { return column; });
  for (Row& row : table.rows) out += line([&](const std::string& column) { return row[column]; });
  return out + "\r\r\n";
}

}  // namespace host
