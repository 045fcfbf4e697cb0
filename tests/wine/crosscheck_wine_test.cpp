// Our stand-ins held against Windows' own facilities, run under Wine by system_probe.exe: the
// profile engine against the profile API (the same operations on the same files: what is read and
// the bytes left behind), the command-line splitter against CommandLineToArgvW, and our shell
// link writer against IShellLinkW (both links read back by lnkinfo). Each row where the two differ
// says why, and which rule the product keeps; a row marked kWineOnly is one where Wine is known
// to differ from Windows itself.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/profile.h"
#include "host/text.h"
#include "support/lnk_info.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "wine/wine_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives the same input to the project's code and to the Windows API, then compares the results. A
// test gathers its rows into one JSON request, Probe passes it to system_probe.exe under Wine, and
// the answers are matched to the rows by index. For profiles and command lines the project's side
// runs in this process; for shell links the probe writes both files. A row's verdict says whether
// the two sides must agree or must differ. All tests share one Wine prefix, while their files live
// in a temporary folder of the single test.
const fs::path kWindowsBin = KX_WINDOWS_BIN_DIR;

using kx_test::windows_path;

std::string read(const fs::path& path) {
  return kx_test::read_bytes(path);
}

// The Wine prefix belongs to the whole suite and is therefore static, so it is made once. dir_ is
// an ordinary member, so each test starts with an empty folder, and one test's request or profile
// files can't reach another.
class Crosscheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This has to come before the tool runs, because Prefix() builds its path from the pointer.
    prefix_dir_ = new kx_test::TempDir();
    ASSERT_EQ(kx_test::RunProgram({KX_WINE_PREFIX_TOOL, "fresh", Prefix()}, 120000), 0);
  }
  static void TearDownTestSuite() {
    // The prefix is stopped while its folder still exists. Deleting the folder first would take it
    // away from Wine processes that may still be using it.
    kx_test::RunProgram({KX_WINE_PREFIX_TOOL, "stop", Prefix()}, 60000);
    delete prefix_dir_;
  }
  static std::string Prefix() { return (prefix_dir_->path() / "prefix").string(); }

  // Runs system_probe.exe with a request; its JSON answer.
  Json::Value Probe(const std::string& command, const Json::Value& request) const {
    // Sending the request in a file keeps its quotes, line breaks and Chinese text clear of
    // command-line quoting, which is itself one of the things under test. The stream is a
    // temporary, so the file is flushed and closed before the probe starts.
    const fs::path request_file = dir_.path() / "request.json";
    std::ofstream(request_file, std::ios::binary)
        << Json::writeString(Json::StreamWriterBuilder(), request);
    std::string output;
    const bool ran = kx_test::RunTool(
        {KX_WINE_PREFIX_TOOL, "run", Prefix(), windows_path(kWindowsBin / "system_probe.exe"),
         command, windows_path(request_file)},
        120000, &output);
    // Stays null if the program fails or its output isn't JSON. The failure is recorded here, and
    // callers then stop at their own assertions, because a null value has size 0 and reads as
    // false.
    Json::Value answer;
    std::istringstream in(output);
    if (!ran || !Json::parseFromStream(Json::CharReaderBuilder(), in, &answer, nullptr)) {
      ADD_FAILURE() << "system_probe " << command << ": " << output;
    }
    return answer;
  }

  static kx_test::TempDir* prefix_dir_;
  kx_test::TempDir dir_;
};

kx_test::TempDir* Crosscheck::prefix_dir_ = nullptr;

// kSame demands equal results. The other two demand a difference: kOursKept where the project
// keeps a rule of its own, kWineOnly where Wine departs from Windows.
enum Verdict { kSame, kOursKept, kWineOnly };

struct ProfileCase {
  const char* name;
  std::string before;  // the file's bytes before; "-" for no file
  Json::Value ops;     // as system_probe takes them
  Verdict verdict;
  const char* why;  // for rows that differ
};

// Built by appending, so that a single operation still gives a list of lists: ops({op({"delete",
// "a"})}) is [["delete", "a"]].
Json::Value ops(std::initializer_list<Json::Value> list) {
  Json::Value all(Json::arrayValue);
  for (const Json::Value& op : list) all.append(op);
  return all;
}

// The first part names the operation and the rest depend on it: write takes section, key and
// value; delete takes a section; read takes section, key, default and buffer size; read_int takes
// section, key and default.
Json::Value op(std::initializer_list<Json::Value> parts) {
  Json::Value one(Json::arrayValue);
  for (const Json::Value& part : parts) one.append(part);
  return one;
}

// Our engine doing what system_probe does with the profile API.
Json::Value apply_ours(const std::wstring& file, const Json::Value& operations) {
  namespace profile = host::profile;
  // Only reads add to this list, in the order they run. Writes and deletions are judged by later
  // reads and by the bytes of the file.
  Json::Value reads(Json::arrayValue);
  const auto w = [](const Json::Value& v) { return host::utf8_to_wide(v.asString()); };
  for (const Json::Value& o : operations) {
    const std::string kind = o[0].asString();
    if (kind == "write") {
      // The result is left out on purpose of the comparison: a refused write shows itself in the
      // unchanged file and in the reads that follow.
      profile::write_string(file, w(o[1]), w(o[2]), w(o[3]));
    } else if (kind == "delete") {
      profile::delete_section(file, w(o[1]));
    } else if (kind == "read") {
      // The last number is a buffer size that includes the terminator, so reading "abcdefgh" with
      // 5 gives "abcd".
      reads.append(
          host::wide_to_utf8(profile::read_string(file, w(o[1]), w(o[2]), w(o[3]), o[4].asUInt())));
    } else if (kind == "read_int") {
      reads.append(profile::read_int(file, w(o[1]), w(o[2]), o[3].asInt()));
    }
  }
  return reads;
}

TEST_F(Crosscheck, ProfileEngineAgainstTheProfileApi) {
  // The text holds zero bytes, as "[" is 5B 00 in UTF-16LE. std::string carries them along with
  // its length, where a plain C string would end at the first.
  const std::string utf16_bom = "\xFF\xFE"s + host::wide_to_utf16le(L"[中文]\r\n名=值\r\n");
  // Written as byte escapes, because Chinese characters typed into this UTF-8 source would give
  // UTF-8 bytes and not those of the code page.
  const std::string gbk = "[\xD6\xD0]\r\nk=\xCE\xC4\r\n";  // "[中]", "k=文" in code page 936
  // The operations of a row run in order on one file, so a read sees the effect of what precedes
  // it: after the deletion of [a], reading its key x gives the default "gone". Rows are numbered
  // by position, and that number names their files.
  const std::vector<ProfileCase> cases = {
      {"a write creates file, section and key", "-", ops({op({"write", "S", "k", "v"})}), kSame,
       ""},
      {"names compare without case; the first of repeated keys wins",
       "[Sec]\r\nKey=one\r\nkey=two\r\n",
       ops({op({"read", "SEC", "KEY", "d", 64}), op({"write", "sec", "KEY", "new"})}), kSame, ""},
      {"values lose blanks and one pair of quotes", "[s]\r\na =  \"quoted\"  \r\nb='x'\r\n",
       ops({op({"read", "s", "a", "", 64}), op({"read", "s", "b", "", 64})}), kSame, ""},
      {"a long value is cut to the buffer less one", "[s]\r\nk=abcdefgh\r\n",
       ops({op({"read", "s", "k", "", 5})}), kSame, ""},
      {"a missing key gives the default without its trailing blanks", "[s]\r\n",
       ops({op({"read", "s", "k", "def  ", 64}), op({"read", "x", "k", "d", 64})}), kSame, ""},
      {"integers: sign and leading digits", "[s]\r\na=12abc\r\nb=-7\r\nc=x\r\nd=\r\n",
       ops({op({"read_int", "s", "a", 5}), op({"read_int", "s", "b", 5}),
            op({"read_int", "s", "c", 5}), op({"read_int", "s", "d", 5}),
            op({"read_int", "s", "e", 5})}),
       kSame, ""},
      {"comments and other lines stay",
       "; top\r\n[s]\r\n;k=old\r\nk=1\r\nnoequals\r\n[t]\r\nx=y\r\n",
       ops({op({"write", "s", "k", "2"})}), kSame, ""},
      {"a line that starts with a semicolon", "[s]\r\n;k=old\r\n",
       ops({op({"read", "s", ";k", "d", 64})}), kOursKept,
       "the system knows no comments and reads \";k=old\" as a key named \";k\"; ours keeps such "
       "lines as comments, which is what the files' authors mean by them"},
      {"a section is deleted with its keys", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n",
       ops({op({"delete", "a"}), op({"read", "a", "x", "gone", 64})}), kSame, ""},
      {"a UTF-16LE file is read and written as such", utf16_bom,
       ops({op({"read", "中文", "名", "", 64}), op({"write", "中文", "名", "新值"})}), kSame, ""},
      {"a file without BOM in code page 936 reads alike", gbk,
       ops({op({"read", "中", "k", "", 64})}), kSame, ""},
      {"a file without BOM in UTF-8", "[s]\r\nk=中文\r\n", ops({op({"read", "s", "k", "", 64})}),
       kOursKept,
       "the system reads a file without BOM in the ANSI code page and garbles UTF-8; ours reads "
       "UTF-8 first (files our own builds wrote) and the code page after"},
      {"a new key with Chinese text in a file without BOM", "-",
       ops({op({"write", "s", "名", "值"})}), kOursKept,
       "the system writes a new file in the ANSI code page; ours writes UTF-8, which every "
       "machine reads alike"},
      {"a value with a line break", "[s]\r\n",
       ops({op({"write", "s", "k", "a\r\nb=c"}), op({"read", "s", "b", "none", 64})}), kOursKept,
       "the system writes the break, and the rest of the value becomes a key of its own; ours "
       "refuses the write"},
      {"a file with LF line ends", "[s]\nk=1\nother=2\n", ops({op({"write", "s", "k", "2"})}),
       kOursKept,
       "the system rewrites every line end as CR LF; ours changes the one line and keeps the "
       "file's own line ends"},
  };
  // All rows travel in one request, so Wine has to start the probe only once for the table.
  Json::Value request(Json::objectValue);
  request["cases"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Both sides get their own copy of the same starting bytes, so neither sees the other's
    // writes. The folder is made even for "-", where the file itself must not exist but a write
    // has to be able to create it.
    for (const char* side : {"system", "ours"}) {
      const fs::path file = dir_.path() / side / ("case" + std::to_string(i) + ".ini");
      fs::create_directories(file.parent_path());
      if (cases[i].before != "-") std::ofstream(file, std::ios::binary) << cases[i].before;
    }
    Json::Value c(Json::objectValue);
    c["file"] = windows_path(dir_.path() / "system" / ("case" + std::to_string(i) + ".ini"));
    c["ops"] = cases[i].ops;
    request["cases"].append(c);
  }
  const Json::Value answer = Probe("profile", request);
  // A failed probe gives size 0 and stops the test here. Past this line an index into cases is
  // also valid for the answers.
  ASSERT_EQ(answer["cases"].size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const ProfileCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string name = "case" + std::to_string(i) + ".ini";
    const Json::Value ours = apply_ours((dir_.path() / "ours" / name).wstring(), c.ops);
    // The cast picks one of the index overloads of Json::Value; a size_t would be ambiguous
    // between them.
    const bool same_reads = ours == answer["cases"][static_cast<int>(i)]["reads"];
    const bool same_bytes =
        read(dir_.path() / "ours" / name) == read(dir_.path() / "system" / name);
    // For kSame both the reads and the final bytes must match. For the rest a difference in either
    // is enough: the row with LF line ends reads nothing, so there only the bytes can tell.
    if (c.verdict == kSame) {
      EXPECT_TRUE(same_reads) << "ours " << ours.toStyledString() << "system "
                              << answer["cases"][static_cast<int>(i)]["reads"].toStyledString();
      EXPECT_TRUE(same_bytes) << "ours:\n"
                              << read(dir_.path() / "ours" / name) << "\nsystem:\n"
                              << read(dir_.path() / "system" / name);
    } else {
      // A difference we keep must still be there: if the system changed, the table must too.
      EXPECT_FALSE(same_reads && same_bytes) << c.why;
    }
  }
}

TEST_F(Crosscheck, CommandLineSplitterAgainstCommandLineToArgvW) {
  struct Row {
    std::string line;
    Verdict verdict;
  };
  // Raw strings show the command line exactly as it is passed; the row with tabs is an ordinary
  // literal because it needs real tab characters. Backslashes count only before a quote, where
  // each pair becomes one and an odd one left over makes the quote literal. So a\\b keeps both of
  // them, a\\"b c" gives a\b c, and a\\\"b gives a\"b.
  const std::vector<Row> rows = {
      {R"(prog a b)", kSame},
      {R"("C:\Program Files\x.exe" --flags=1)", kSame},
      {R"(prog "a b" c)", kSame},
      {R"(prog a\\b)", kSame},
      {R"(prog a\"b)", kSame},
      {R"(prog a\\"b c")", kSame},
      {R"(prog a\\\"b)", kSame},
      {R"(prog "a""b")", kSame},
      {R"(prog "")", kSame},
      {R"(prog "abc)", kSame},
      {"prog\ta\t\tb", kSame},
      {R"(prog --token="x y" z)", kSame},
      {R"(C:\a\b.exe \\server\share)", kSame},
      {R"("C:\a b\c.exe"x y)", kWineOnly},
      {R"("a b"c d)", kWineOnly},
      {R"(prog 中文 "带 空格")", kSame},
      {R"(prog a\)", kSame},
      {R"(prog "a\\")", kSame},
  };
  Json::Value request(Json::objectValue);
  request["lines"] = Json::Value(Json::arrayValue);
  for (const Row& row : rows) request["lines"].append(row.line);
  const Json::Value answer = Probe("argv", request);
  ASSERT_EQ(answer["argv"].size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    Json::Value ours(Json::arrayValue);
    // The splitter works on wide text while the rows and the JSON hold UTF-8, so a line is
    // converted on the way in and its arguments on the way out.
    for (const std::wstring& arg : host::split_command_line(host::utf8_to_wide(rows[i].line))) {
      ours.append(host::wide_to_utf8(arg));
    }
    const Json::Value& system = answer["argv"][static_cast<int>(i)];
    if (rows[i].verdict == kSame) {
      EXPECT_EQ(ours, system) << rows[i].line;
    } else {
      // The program name ends at the first blank outside quotes, a quote or not; Wine ends it
      // after its closing quote. Ours keeps the Windows rule.
      EXPECT_NE(ours, system) << rows[i].line;
    }
  }
  // What we join for a child is split back by the system into the same arguments.
  const std::vector<std::vector<std::wstring>> vectors = {
      {L"C:\\a b\\TavrinAide.exe", L"--token=a \"b\" c\\", L"", L"\\\\x\\"},
      {L"prog", L"中文 文", L"tab\there", L"q\"", L"\\\"\\"}};
  // The request is used again, so its lines are replaced; appending to the old array would send
  // the earlier rows once more and upset the indexes.
  request["lines"] = Json::Value(Json::arrayValue);
  for (const auto& args : vectors) {
    // The vectors hold what is hard to quote: an empty argument, which vanishes without quotes,
    // and one with blanks and a final backslash, which must be doubled or it would escape the
    // closing quote.
    request["lines"].append(host::wide_to_utf8(host::join_command_line(args)));
  }
  const Json::Value joined = Probe("argv", request);
  ASSERT_EQ(joined["argv"].size(), vectors.size());
  for (size_t i = 0; i < vectors.size(); ++i) {
    Json::Value expected(Json::arrayValue);
    for (const std::wstring& arg : vectors[i]) expected.append(host::wide_to_utf8(arg));
    // Compared with the original arguments and not with the result of the project's splitter, so a
    // mistake shared by joiner and splitter can't cancel itself out.
    EXPECT_EQ(joined["argv"][static_cast<int>(i)], expected);
  }
}

TEST_F(Crosscheck, ShellLinkWriterAgainstIShellLinkW) {
  Json::Value request(Json::objectValue);
  // One request describes one shortcut, and the probe writes it twice, to two files, so that any
  // difference comes from the writers and not from the input.
  request["system"] = windows_path(dir_.path() / "system.lnk");
  request["ours"] = windows_path(dir_.path() / "ours.lnk");
  request["target"] = "C:\\游戏\\launcher.exe";
  request["working_dir"] = "C:\\游戏";
  request["arguments"] = "--token=\"a b\"";
  request["icon"] = "C:\\游戏\\res\\logo.ico";
  request["description"] = "塔文助手";
  request["hot_key"] = 0x0641;  // Shift+A
  request["show"] = 3;          // maximized
  const Json::Value answer = Probe("lnk", request);
  // Both saves are confirmed first, because the comparison below would otherwise work on link
  // files that may not be there.
  ASSERT_TRUE(answer["system_saved"].asBool());
  ASSERT_TRUE(answer["ours_saved"].asBool());
  // Wine's IShellLinkW records the target in the ANSI code page alone (ours also in UTF-16):
  // lnkinfo reads that one in the prefix's code page 936.
  const std::string system = kx_test::LnkInfo(dir_.path() / "system.lnk", "windows-936");
  const std::string ours = kx_test::LnkInfo(dir_.path() / "ours.lnk", "windows-936");
  // Only these fields have to agree. The files as a whole may differ, since the two writers don't
  // record the target in the same way.
  for (const char* field : {"Local path", "Working directory", "Command line arguments",
                            "Icon location", "Description", "Show window value", "Hot key value"}) {
    EXPECT_EQ(kx_test::LnkField(ours, field), kx_test::LnkField(system, field))
        << field << "\nours:\n"
        << ours << "\nsystem:\n"
        << system;
  }
  // Two links with the same wrong or absent path would still equal each other, so the expected
  // path is also checked by itself.
  EXPECT_EQ(kx_test::LnkField(ours, "Local path"), "C:\\游戏\\launcher.exe") << ours;
}

}  // namespace
