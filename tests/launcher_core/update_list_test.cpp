// Evaluation of the update list: channel, entries, package rules, hot-update records and the
// shortcut at an unchanged version. The lists are given as text; the installation is real.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/path.h"
#include "launcher_core/test_engine.h"
#include "support/md5.h"
#include "support/stale_temporary.h"

namespace kx_test {
namespace {

// Feeds list texts to the engine's list reader and checks which files it picks, in which order,
// and their total size. The helpers derive digest and size from a given content, so an installed
// file with the same content counts as current. Given a section name, FormatUpdateList adds that
// section's valid entries to the file list; without one it evaluates the whole list against the
// installation and returns 3 for work, 0 for none and 8 for a refused list. The file list stays in
// the engine, so ResetUpdate comes between lists that share one.
struct Entry {
  std::string name;
  std::string content;  // the file the entry describes; its MD5 and size go into the list
  int type = 0;
};

std::string EntryXml(const Entry& e) {
  // Values are inserted without XML escaping, so a name must not hold "<" or "&". Hosts under
  // .invalid never resolve, which is no hindrance here because evaluating a list downloads
  // nothing.
  return "<File><N>" + e.name + "</N><M>" + Md5Upper(e.content) + "</M><URL>https://x.invalid/" +
         e.name + "</URL><L>" + std::to_string(e.content.size()) + "</L><TP>" +
         std::to_string(e.type) + "</TP></File>";
}

// The attribute is pasted right behind the tag name, so a value passed for it has to begin with a
// blank.
std::string ListXml(const std::vector<Entry>& packages, const std::vector<Entry>& files,
                    const std::string& channel_attribute = " basechannel=\"TavrinOwe\"") {
  // Packages stand before single files, and the expected names in the tests follow that order.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Update><ZipFiles>";
  for (const Entry& e : packages) xml += EntryXml(e);
  xml += "</ZipFiles><Product" + channel_attribute + ">";
  for (const Entry& e : files) xml += EntryXml(e);
  return xml + "</Product></Update>";
}

using Names = std::vector<std::string>;

// The engine's base channel is TavrinOwe. Letter case is ignored and a Product element without the
// attribute fits any channel, but a list without a Product element is refused even when it is
// well-formed XML.
TEST(UpdateListTest, ChannelOfTheList) {
  TempDir install;
  TestEngine engine(install);
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"<U><Product basechannel=\"TavrinOwe\"/></U>", true},
      {"<U><Product basechannel=\"tavrinowe\"/></U>", true},
      {"<U><Product/></U>", true},
      {"<U><Product basechannel=\"Other\"/></U>", false},
      {"<U><ZipFiles/></U>", false},
      {"not xml at all", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.VerifyChannel(c.text), c.accepted) << c.text;
}

TEST(UpdateListTest, InvalidAndUnsafeEntriesAreDropped) {
  TempDir install;
  TestEngine engine(install);
  // Entries built with this text are valid apart from their name or TP value, so that value must
  // be the reason they are dropped. The entries that spell out their children test the size, the
  // URL or the digest instead.
  const std::string good = "<M>AB</M><URL>https://x.invalid/f</URL><L>5</L>";
  const std::string list =
      "<U><Product>"
      "<F><N>bin\\ok.dll</N>" +
      good +
      "</F>"
      "<F><N>sub/ok2.dll</N>" +
      good +
      "<TP>1</TP></F>"
      "<F><N>zero.dll</N><M>AB</M><URL>u</URL><L>0</L></F>"
      "<F><N>nan.dll</N><M>AB</M><URL>u</URL><L>5x</L></F>"
      "<F><N>neg.dll</N><M>AB</M><URL>u</URL><L>-5</L></F>"
      "<F><N>tp.dll</N>" +
      good +
      "<TP>one</TP></F>"
      "<F><N>tpempty.dll</N>" +
      good +
      "<TP></TP></F>"
      "<F><N>nourl.dll</N><M>AB</M><L>5</L></F>"
      "<F><N>nomd5.dll</N><URL>u</URL><L>5</L></F>"
      "<F><N></N>" +
      good +
      "</F>"
      "<F><N>/etc/passwd</N>" +
      good +
      "</F>"
      "<F><N>\\abs.dll</N>" +
      good +
      "</F>"
      "<F><N>..\\up.dll</N>" +
      good +
      "</F>"
      "<F><N>a/../../up.dll</N>" +
      good +
      "</F>"
      "<F><N>C:\\Windows\\x.dll</N>" +
      good +
      "</F>"
      // Names Windows cannot hold as given.
      "<F><N>data/CON</N>" +
      good +
      "</F>"
      "<F><N>Aux.log</N>" +
      good +
      "</F>"
      "<F><N>data /f.txt</N>" +
      good +
      "</F>"
      "<F><N>q?.txt</N>" +
      good +
      "</F>"
      "</Product></U>";
  // Dropped entries do not make the section fail: the result is 0 and the two valid ones remain.
  EXPECT_EQ(engine.FormatUpdateList(list, "Product"), 0);
  // The name keeps the separator the list used; only the path is brought to the host's form, as
  // the next check shows.
  EXPECT_EQ(engine.FileNames(), (Names{"bin\\ok.dll", "sub/ok2.dll"}));
  const UpdateItem& first = engine.FileList().front();
  EXPECT_EQ(first.path, host::join(install.wpath(), L"bin/ok.dll"));
  EXPECT_EQ(first.size, 5);
  EXPECT_EQ(first.url, "https://x.invalid/f");
  EXPECT_EQ(engine.FileList().back().type, 1);
}

// Blanks, tabs and line breaks around a value are removed, so " 5 " is read as 5, while "5 0" is
// no number. Sizes go up to 1099511627776, which is 2 to the power of 40; one byte more drops the
// entry, and so does a number that does not fit into int64.
TEST(UpdateListTest, ValuesAndSizes) {
  TempDir install;
  TestEngine engine(install);
  const struct {
    const char* name;
    std::string entry;  // the children of one entry
    bool kept;
    std::string file_name;
    int64_t size;
    int type;
  } cases[] = {
      {"values of a pretty-printed list are trimmed",
       "<N>\n  a.dll\n</N>\n<M>\tAB\t</M><URL> https://x.invalid/a </URL><L> 5 </L><TP>\r\n1 </TP>",
       true, "a.dll", 5, 1},
      {"the largest size there may be", "<N>big.pak</N><M>AB</M><URL>u</URL><L>1099511627776</L>",
       true, "big.pak", int64_t{1} << 40, 0},
      {"an absurd size", "<N>a.dll</N><M>AB</M><URL>u</URL><L>1099511627777</L>", false},
      {"the largest int64", "<N>a.dll</N><M>AB</M><URL>u</URL><L>9223372036854775807</L>", false},
      {"beyond int64", "<N>a.dll</N><M>AB</M><URL>u</URL><L>99999999999999999999</L>", false},
      {"blanks only", "<N> </N><M>AB</M><URL>u</URL><L>5</L>", false},
      {"a blank inside a number", "<N>a.dll</N><M>AB</M><URL>u</URL><L>5 0</L>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The section reader appends, so entries kept by the case before would spoil the count.
    engine.ResetUpdate();
    EXPECT_EQ(
        engine.FormatUpdateList("<U><Product><F>" + c.entry + "</F></Product></U>", "Product"), 0);
    ASSERT_EQ(engine.FileList().size(), c.kept ? 1u : 0u);
    // A dropped case names no file, size or type in the table, so there is nothing more to
    // compare.
    if (!c.kept) continue;
    const UpdateItem& item = engine.FileList().front();
    EXPECT_EQ(kx_common::other_helper::wide_to_utf8(item.name), c.file_name);
    EXPECT_EQ(item.path,
              host::join(install.wpath(), kx_common::other_helper::utf8_to_wide(c.file_name)));
    EXPECT_EQ(item.md5, L"AB");
    EXPECT_EQ(item.size, c.size);
    EXPECT_EQ(item.type, c.type);
  }
}

TEST(UpdateListTest, SizesNeverAddUpPastTheLargestNumber) {
  TempDir install;
  TestEngine engine(install);
  // This is the largest int64, so adding two such sizes would overflow. Both entries are dropped
  // before the sum is formed.
  const std::string huge = "<M>AB</M><URL>u</URL><L>9223372036854775807</L>";
  const std::string list = "<U><Product><F><N>a.dll</N>" + huge + "</F><F><N>b.dll</N>" + huge +
                           "</F>" + EntryXml({"c.dll", "ccccc"}) + "</Product></U>";
  EXPECT_EQ(engine.FormatUpdateList(list), 3);
  EXPECT_EQ(engine.FileNames(), (Names{"c.dll"}));
  // The five bytes of "ccccc" are the whole total: the dropped entries, which come first in the
  // list, leave nothing in it.
  EXPECT_EQ(engine.TotalBytes(), 5);
}

// A list of more entries than any real product is refused whole, not kept in memory.
TEST(UpdateListTest, EntryCount) {
  TempDir install;
  TestEngine engine(install);
  const auto list = [](size_t zip_entries, size_t product_entries) {
    std::string xml = "<U><ZipFiles>";
    // The counter runs on across both sections. If it restarted, f0 would appear twice and the
    // list would be refused for the repeated name, not for its length.
    size_t n = 0;
    const auto entries = [&](size_t count) {
      for (size_t i = 0; i < count; ++i, ++n) {
        xml += "<F><N>f" + std::to_string(n) + "</N><M>AB</M><URL>u</URL><L>1</L></F>";
      }
    };
    entries(zip_entries);
    xml += "</ZipFiles><Product>";
    entries(product_entries);
    return xml + "</Product></U>";
  };
  // Read section by section, 1 + 99999 entries reach exactly the 100000 that are still accepted.
  EXPECT_EQ(engine.FormatUpdateList(list(1, 99999), "ZipFiles"), 0);
  EXPECT_EQ(engine.FormatUpdateList(list(1, 99999), "Product"), 0);
  EXPECT_EQ(engine.FileList().size(), 100000u);

  engine.ResetUpdate();
  // 1 + 100000 is one entry too many. The list must be refused with nothing kept, neither the
  // first entries nor their sizes.
  EXPECT_EQ(engine.FormatUpdateList(list(1, 100000)), 8);
  EXPECT_TRUE(engine.FileList().empty());
  EXPECT_EQ(engine.TotalBytes(), 0);
}

// Two entries that land on one file (Windows names ignore case, and "\\" and "/" both separate)
// can never both be current: such a list is refused whole.
TEST(UpdateListTest, EntriesNamingOneFileRefuseTheList) {
  // The cases cover the same spelling, letter case, "\\" against "/" with a "./" step, and one
  // name in both sections. The last case has equal file names in different folders and is
  // accepted, so it is the whole relative path that counts.
  TempDir install;
  TestEngine engine(install);
  const struct {
    const char* what;
    std::vector<Entry> packages;
    std::vector<Entry> files;
    int result;
  } cases[] = {
      {"one name twice", {}, {{"a.dll", "1"}, {"a.dll", "2"}}, 8},
      {"names that differ in case", {}, {{"Data/Readme.txt", "1"}, {"data/README.TXT", "2"}}, 8},
      {"other separators", {}, {{"bin\\a.dll", "1"}, {"bin/./a.dll", "2"}}, 8},
      {"a package also listed as a file", {{"product.zip", "z"}}, {{"Product.zip", "z"}}, 8},
      {"different names", {}, {{"a.dll", "1"}, {"b/a.dll", "2"}}, 3},
  };
  for (const auto& c : cases) {
    engine.ResetUpdate();
    EXPECT_EQ(engine.FormatUpdateList(ListXml(c.packages, c.files)), c.result) << c.what;
    // The file list must be empty exactly when the list is refused; an accepted list leaves work
    // here because none of the files is installed.
    EXPECT_EQ(engine.FileList().empty(), c.result == 8) << c.what;
  }
}

// An unreadable text or one without a root element gives 8. A readable list that lacks the section
// gives 0, so a list need not have both sections.
TEST(UpdateListTest, SectionReaderResults) {
  TempDir install;
  TestEngine engine(install);
  EXPECT_EQ(engine.FormatUpdateList("not xml", "Product"), 8);
  EXPECT_EQ(engine.FormatUpdateList("<?xml version=\"1.0\"?>", "Product"), 8);
  EXPECT_EQ(engine.FormatUpdateList("<U><Other/></U>", "Product"), 0);
  // Only "Product" and nothing valid in it: nothing to do.
  EXPECT_EQ(engine.FormatUpdateList("<U><Product><F><N>a</N></F></Product></U>"), 0);
  EXPECT_TRUE(engine.FileList().empty());
}

// The launcher's settings put the third-party folder at the installation itself.
Json::Value ShellSettings(const TempDir& install) {
  // A third-party folder equal to the installation is not the same as having no setting: with it,
  // a package can stand in for its single files, as the next two tests show.
  Json::Value settings = TestEngine::DefaultSettings();
  settings["third_party_path"] = install.path().string();
  return settings;
}

TEST(UpdateListTest, FreshMachineFetchesOnlyTheProductPackage) {
  TempDir install;
  TestEngine engine(install, ShellSettings(install));
  // The size of 1000 bytes differs clearly from the few bytes of the single files, so the total
  // shows which of them were counted.
  const Entry zip{"product.zip", std::string(1000, 'z')};
  const std::string list =
      ListXml({zip}, {{"launcher.exe", "new launcher"}, {"bin\\a.dll", "aaaa"}, {"b.dll", "bb"}});
  install.Write("launcher.exe", "old launcher");  // the launcher alone is no installed product
  EXPECT_EQ(engine.FormatUpdateList(list), 3);
  // No product file is there, so the package stands for all of them. The single entries are
  // dropped, even launcher.exe, whose content differs from the installed one.
  EXPECT_EQ(engine.FileNames(), (Names{"product.zip"}));
  EXPECT_EQ(engine.TotalBytes(), 1000);
}

// bin/a.dll differs and counts 4 bytes, b.dll is equal, c.dll differs but is covered by its
// record, and new/d.dll is absent and counts 5 bytes. As product files are already there, the
// package of 1000 bytes is left out and the total is 9.
TEST(UpdateListTest, InstalledProductFetchesChangedFilesOnly) {
  TempDir install;
  TestEngine engine(install, ShellSettings(install));
  install.Write("bin/a.dll", "old a");
  install.Write("b.dll", "bb");
  install.Write("c.dll", "hot c");
  const std::string list =
      ListXml({{"product.zip", std::string(1000, 'z')}},
              {{"bin\\a.dll", "aaaa"}, {"b.dll", "bb"}, {"c.dll", "cc"}, {"new\\d.dll", "ddddd"}});
  // The main client put c.dll in place itself and recorded it.
  engine.SetConfig(L"hot_update", L"c.dll", Md5Upper("hot c"));
  EXPECT_EQ(engine.FormatUpdateList(list), 3);
  EXPECT_EQ(engine.FileNames(), (Names{"bin\\a.dll", "new\\d.dll"}));
  EXPECT_EQ(engine.TotalBytes(), 4 + 5);
  EXPECT_EQ(engine.Config(L"General", L"CustomModulePath"), "0");
  EXPECT_TRUE(
      engine.IsHotUpdated(L"c.dll", kx_common::other_helper::utf8_to_wide(Md5Hex("hot c"))));
  // A record speaks for one content only: asked about another digest, the same name does not count
  // as hot-updated.
  EXPECT_FALSE(engine.IsHotUpdated(L"c.dll", L"0123"));
}

// Without the setting, packages are compared like other files and do not replace single ones.
// b.dll is equal and drops out; the other four are absent and add up to 10 + 2 + 4 + 3 = 19 bytes.
TEST(UpdateListTest, WithoutThirdPartyFolderEverythingIsComparedInPlace) {
  TempDir install;
  TestEngine engine(install);
  install.Write("b.dll", "bb");
  const std::string list =
      ListXml({{"product.zip", std::string(10, 'z')}, {"third_party.zip", "tp", 1}},
              {{"a.dll", "aaaa"}, {"b.dll", "bb"}, {"t.dll", "ttt", 1}});
  EXPECT_EQ(engine.FormatUpdateList(list), 3);
  EXPECT_EQ(engine.FileNames(), (Names{"product.zip", "third_party.zip", "a.dll", "t.dll"}));
  EXPECT_EQ(engine.TotalBytes(), 10 + 2 + 4 + 3);
  // "1" is stored when no third-party folder is set, against the "0" stored when it is the
  // installation itself.
  EXPECT_EQ(engine.Config(L"General", L"CustomModulePath"), "1");
}

// One third-party file on disk is enough to switch from the package to single files, and then just
// the absent or changed ones are fetched. With none there the package is fetched, and a separate
// folder that holds no real file is removed as well.
TEST(UpdateListTest, ThirdPartyPackageRules) {
  const std::vector<Entry> packages{{"third_party.zip", std::string(50, 't'), 1}};
  const std::vector<Entry> files{{"tp\\x.dll", "xx", 1}, {"tp\\y.dll", "yyy", 1}};
  const struct {
    const char* what;
    bool separate;  // a third-party folder of its own, else the installation itself
    std::map<std::string, std::string> present;  // files in the third-party folder
    bool stale_temporary;                        // what a killed install left there
    Names fetched;
    bool folder_removed;
  } cases[] = {
      {"none of the files is there: only the package", false, {}, false, {"third_party.zip"}},
      {"one is there: the changed single files instead of the package",
       false,
       {{"tp/x.dll", "old"}},
       false,
       {"tp\\x.dll", "tp\\y.dll"}},
      {"a separate folder with files: they are compared there",
       true,
       {{"tp/x.dll", "xx"}},
       false,
       {"tp\\y.dll"}},
      {"an empty separate folder is removed; only the package",
       true,
       {},
       false,
       {"third_party.zip"},
       true},
      {"a killed install's leftover makes it no less empty",
       true,
       {},
       true,
       {"third_party.zip"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir install;
    TempDir parent;
    // The separate folder does not exist yet. Constructing the engine has to create it, which is
    // asserted before files are put into it.
    const std::filesystem::path third_party =
        c.separate ? parent.path() / "third_party" : install.path();
    Json::Value settings = TestEngine::DefaultSettings();
    settings["third_party_path"] = third_party.string();
    TestEngine engine(install, settings);
    ASSERT_TRUE(std::filesystem::is_directory(third_party));
    for (const auto& [name, bytes] : c.present) {
      std::filesystem::create_directories((third_party / name).parent_path());
      std::ofstream(third_party / name, std::ios::binary) << bytes;
    }
    if (c.stale_temporary) {
      // The leftover lies in a subfolder, so neither that subfolder nor the temporary may make the
      // third-party folder count as filled.
      std::filesystem::create_directories(third_party / "tp");
      ASSERT_FALSE(WriteStaleTemporary(third_party / "tp/x.dll").empty());
    }
    EXPECT_EQ(engine.FormatUpdateList(ListXml(packages, files)), 3);
    EXPECT_EQ(engine.FileNames(), c.fetched);
    for (const UpdateItem& item : engine.FileList()) {
      // The prefix leaves out third_party.zip, which also has type 1. For "tp\\x.dll", substr(3)
      // cuts off "tp" and the separator, so the expected path is tp/x.dll below the third-party
      // folder.
      if (item.type == 1 && item.name.starts_with(L"tp")) {
        EXPECT_EQ(item.path, host::join(third_party.wstring(), L"tp/" + item.name.substr(3)));
      }
    }
    // Where that folder is the installation itself it has to stay, even when none of its
    // third-party files is there.
    EXPECT_EQ(std::filesystem::exists(third_party), !c.folder_removed);
  }
}

// The flag is set by hand because no version answer is involved here. The first evaluation finds
// both single files and stops; the second lacks b.dll and so goes through the full comparison.
TEST(UpdateListTest, UnchangedVersionVerifiesOnlyWhenAFileIsMissing) {
  TempDir install;
  TestEngine engine(install);
  engine.SetSameVersion(true);
  install.Write("a.dll", "differs");
  install.Write("b.dll", "bb");
  const std::string list = ListXml({{"product.zip", "zz"}}, {{"a.dll", "aaaa"}, {"b.dll", "bb"}});
  // Every single file is there: no digest is taken, however the files differ.
  EXPECT_EQ(engine.FormatUpdateList(list), 0);
  EXPECT_EQ(engine.TotalBytes(), 0);
  // The key is still unwritten, which shows that the evaluation ended before the step that stores
  // it.
  EXPECT_EQ(engine.Config(L"General", L"CustomModulePath"), "");

  engine.ResetUpdate();
  install.Write("a.dll", "aaaa");
  std::filesystem::remove(install.path() / "b.dll");
  EXPECT_EQ(engine.FormatUpdateList(list), 3);
  // a.dll now has the listed content and passes the digest check. The package is fetched along
  // with b.dll because no third-party folder is set and product.zip is not on disk.
  EXPECT_EQ(engine.FileNames(), (Names{"product.zip", "b.dll"}));
}

}  // namespace
}  // namespace kx_test
