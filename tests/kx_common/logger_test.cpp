/*
 * Checks the exact bytes of log files, and the helpers that shorten texts, name functions and
 * delete old files. Logger tests set the clock through ClockedLogger, write to a temporary folder,
 * read the file back and split it with crlf_lines. A logger at its initial threshold writes
 * scrambled lines, which decode_log_line turns back into the plain layout; threshold LOG_LEVEL_ALL
 * gives plain lines, so tests that compare text directly set it first. One test works on the
 * process-wide g_logger and the real clock instead, and therefore tidies up beside the program.
 * The cleanup tests pass the current date in as an argument.
 */
#include "kx_common/log/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
// GCC 12 reports a false maybe-uninitialized inside <regex> when built with the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/system.h"
#include "kx_build_settings.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace oh = kx_common::other_helper;
using std::chrono::year_month_day;

// A logger whose clock the test sets, writing below a temporary folder.
class ClockedLogger : public Logger {
 public:
  ClockedLogger(const std::wstring& module, const std::wstring& prefix) : Logger(module, prefix) {}
  // Tests change this between entries to move time on. The small default values show the padding:
  // 9, 5, 7 and 42 appear as 09:05:07.042.
  LogTime now{2026, 12, 13, 9, 5, 7, 42};

 protected:
  // Supplies both the time inside an entry and the date in the file's name, so the default leads
  // to m_log20261213.txt.
  LogTime Now() const override { return now; }
};

// The number is padded to 7 places with blanks: thread 1234 gives "[tid   1234]". It names the
// calling thread, so it matches entries written by the test's own thread.
std::string tid_field() {
  return oh::string_format("[tid%7ld]", static_cast<long>(host::current_thread_id()));
}

// Splits at CR LF and leaves a lone CR or LF inside its line. For "a\r\nb\r\n" start moves from 0
// to 3 to 6, which is the size, so nothing is left over. Empty input gives no lines and passes.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  // Records a failure without ending the test; the complete lines are still returned.
  EXPECT_EQ(start, bytes.size()) << "text after the last CR LF";
  return lines;
}

class LoggerTest : public ::testing::Test {
 protected:
  // The logger adds the date and ".txt" to this text itself, so the last part is the beginning of
  // a file name, not a folder.
  std::wstring Prefix() const { return dir_.wpath() + L"/m_log"; }
  // The default name belongs to the default date of ClockedLogger. A test that moves the clock has
  // to name the file.
  std::string Read(const std::string& name = "m_log20261213.txt") const { return dir_.Read(name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_.path() / name); }

  kx_test::TempDir dir_;
};

// The plain layout: brackets without blanks between them, then one blank and the message.
TEST_F(LoggerTest, PlainLineHasDocumentedLayoutAndCrLf) {
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  // The message contains a lone LF, which is written as CR LF. One entry can therefore fill
  // several lines of the file.
  logger.Print(LOG_LEVEL_INFO, "C:\\src\\core\\a.cpp", "CoreWrapper::Run", 42, "value %d|%s", 7,
               "two\nlines");
  EXPECT_EQ(Read(), "[m][ INFO][2026/12/13 09:05:07.042]" + tid_field() +
                        "[a.cpp][CoreWrapper::Run][42] value 7|two\r\nlines\r\n");
}

TEST_F(LoggerTest, FirstEntryAppendsToEarlierRuns) {
  dir_.Write("m_log20261213.txt", "earlier run\r\n");
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_ERROR, "f.cpp", "f", 1, "now");
  const std::vector<std::string> lines = crlf_lines(Read());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier run");
  // "[m]" is 3 characters and "[ERROR]" 7, hence the 10.
  EXPECT_EQ(lines[1].substr(0, 10), "[m][ERROR]");
}

TEST_F(LoggerTest, LevelNamesAreFiveWideExceptAllAndUnknown) {
  // OFF is padded on both sides, ALL is not padded, and a number without a name appears as
  // NO_LEVEL. Code that reads the header by fixed columns would slip on the last two.
  const struct {
    int32_t level;
    const char* name;
  } cases[] = {{LOG_LEVEL_INFO, " INFO"},  {LOG_LEVEL_DEBUG, "DEBUG"}, {LOG_LEVEL_WARN, " WARN"},
               {LOG_LEVEL_ERROR, "ERROR"}, {LOG_LEVEL_FATAL, "FATAL"}, {LOG_LEVEL_OFF, " OFF "},
               {LOG_LEVEL_ALL, "ALL"},     {12345, "NO_LEVEL"}};
  ClockedLogger logger(L"m", Prefix());
  // Lets the unknown level 12345 through as well; a higher threshold could drop some of the cases
  // and shift the lines against the table.
  logger.SetLevel(LOG_LEVEL_ALL);
  for (const auto& c : cases) logger.Print(c.level, "f", "g", 1, "x");
  const std::vector<std::string> lines = crlf_lines(Read());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    // The 5 covers "[m]" and the two brackets around the name: for ALL the first 8 characters are
    // "[m][ALL]".
    EXPECT_EQ(lines[i].substr(0, 5 + std::strlen(cases[i].name)),
              std::string("[m][") + cases[i].name + "]");
  }
}

TEST_F(LoggerTest, ThresholdDecidesWhatIsWritten) {
  // An entry is written when its level is at least the threshold. Equality counts, so an entry of
  // level OFF passes even threshold OFF, while FATAL does not.
  const struct {
    int32_t threshold;  // 0: the initial threshold
    int32_t level;
    bool written;
  } cases[] = {
      {0, LOG_LEVEL_INFO, false},
      {0, LOG_LEVEL_DEBUG, true},
      {0, LOG_LEVEL_ERROR, true},
      {LOG_LEVEL_ALL, LOG_LEVEL_ALL, true},
      {LOG_LEVEL_ALL, LOG_LEVEL_INFO, true},
      {LOG_LEVEL_OFF, LOG_LEVEL_FATAL, false},
      {LOG_LEVEL_OFF, LOG_LEVEL_OFF, true},
      {LOG_LEVEL_INFO, -5, false},
      {LOG_LEVEL_WARN, LOG_LEVEL_WARN, true},
  };
  for (const auto& c : cases) {
    // A folder for each case: the loggers share one date and so one file name, and entries of an
    // earlier case would be counted again.
    kx_test::TempDir dir;
    ClockedLogger logger(L"m", dir.wpath() + L"/m_log");
    // 0 stands for not calling SetLevel, which leaves the initial threshold: DEBUG is written,
    // INFO is not.
    if (c.threshold != 0) logger.SetLevel(c.threshold);
    logger.Print(c.level, "f", "g", 1, "narrow");
    logger.Print(c.level, L"f", L"g", 1, L"wide");
    const std::string text = dir.Read("m_log20261213.txt");
    EXPECT_EQ(text.empty(), !c.written) << c.threshold << " " << c.level;
    if (c.written) {
      // One line from the narrow call and one from the wide call, so both forms follow the same
      // threshold.
      EXPECT_EQ(crlf_lines(text).size(), 2u);
    }
  }
}

TEST_F(LoggerTest, SetLevelByNameTakesExactLowerCaseKeywordsOnly) {
  // A keyword that is not recognised leaves the initial DEBUG in force. "ALL", "Info", "all " and
  // the empty text therefore give the same results as "debug".
  const struct {
    const wchar_t* keyword;
    bool info_written;  // the initial DEBUG drops INFO
    bool fatal_written;
  } cases[] = {
      {L"all", true, true},    {L"info", true, true},  {L"debug", false, true},
      {L"fatal", false, true}, {L"off", false, false}, {L"ALL", false, true},
      {L"Info", false, true},  {L"all ", false, true}, {L"", false, true},
  };
  for (const auto& c : cases) {
    kx_test::TempDir dir;
    ClockedLogger logger(L"m", dir.wpath() + L"/m_log");
    logger.SetLevelByName(c.keyword);
    logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "info");
    logger.Print(LOG_LEVEL_FATAL, "f", "g", 1, "fatal");
    std::string decoded;
    for (const std::string& line : crlf_lines(dir.Read("m_log20261213.txt"))) {
      // "all" produces plain lines and the other keywords scrambled ones. decode_log_line takes
      // both, so the loop need not know which it has.
      decoded += decode_log_line(line, kx_build::kLogKey) + "\n";
    }
    // The bracket and blank before the word, with the line end added above, tie the match to a
    // whole message.
    EXPECT_EQ(decoded.find("] info\n") != std::string::npos, c.info_written) << c.keyword;
    EXPECT_EQ(decoded.find("] fatal\n") != std::string::npos, c.fatal_written) << c.keyword;
  }
}

TEST_F(LoggerTest, FileIsReducedAtBackslashesOnly) {
  // The part after the last backslash is kept and slashes are left alone: "a\b/c.cpp" becomes
  // "b/c.cpp". A path that ends in a backslash leaves an empty pair of brackets.
  const struct {
    const char* file;
    const char* written;
  } cases[] = {
      {"D:\\build\\kx_common\\other\\other.cpp", "other.cpp"},
      {"/work/main/kx_common/log/logger.cpp", "/work/main/kx_common/log/logger.cpp"},
      {"a\\b/c.cpp", "b/c.cpp"},
      {"trailing\\", ""},
      {"plain.cpp", "plain.cpp"},
  };
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  for (const auto& c : cases) logger.Print(LOG_LEVEL_INFO, c.file, "f", 3, "x");
  const std::vector<std::string> lines = crlf_lines(Read());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    // The search starts at the thread field, so the brackets directly before and after the file
    // name are compared too.
    EXPECT_NE(lines[i].find(tid_field() + "[" + cases[i].written + "][f][3] x"), std::string::npos)
        << lines[i];
  }
}

// Scrambled: each half enciphered on its own from the start of the key stream, joined by "-".
TEST_F(LoggerTest, ScrambledLineDecodesToThePlainLayout) {
  // Has no blank at the end. In a scrambled line the "-" stands between header and message, and
  // decoding puts the blank back.
  const std::string header =
      "[m][DEBUG][2026/12/13 09:05:07.042]" + tid_field() + "[a.cpp][Cls::Fn][9]";
  ClockedLogger logger(L"m", Prefix());  // initial DEBUG threshold: scrambled
  logger.Print(LOG_LEVEL_DEBUG, "x\\a.cpp", "Cls::Fn", 9, "pid %d", 1234);
  // An empty message still gets its "-", with nothing behind it.
  logger.Print(LOG_LEVEL_DEBUG, "x\\a.cpp", "Cls::Fn", 9, "%s", "");
  const std::vector<std::string> lines = crlf_lines(Read());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], oh::encrypt_text(header, kx_build::kLogKey) + "-" +
                          oh::encrypt_text("pid 1234", kx_build::kLogKey));
  EXPECT_EQ(decode_log_line(lines[0], kx_build::kLogKey), header + " pid 1234");
  EXPECT_EQ(lines[1], oh::encrypt_text(header, kx_build::kLogKey) + "-");
  // A CR at the end is tolerated, so lines split at LF alone can be decoded as they are.
  EXPECT_EQ(decode_log_line(lines[1] + "\r", kx_build::kLogKey), header + " ");
}

TEST_F(LoggerTest, ScrambleSwitchOverridesThresholdAll) {
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "plain");
  // The threshold stays at ALL, so INFO is still written; what changes is the form of the line.
  logger.EnableScramble();
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "hidden");
  const std::vector<std::string> lines = crlf_lines(Read());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].front(), '[');
  EXPECT_EQ(lines[1].find("hidden"), std::string::npos);
  // The 5 is the length of "plain". What remains can serve for the second entry because level,
  // clock, thread and place are the same in both.
  const std::string header_and_blank = lines[0].substr(0, lines[0].size() - 5);
  EXPECT_EQ(decode_log_line(lines[1], kx_build::kLogKey), header_and_blank + "hidden");
}

// The wide form writes the very bytes of the narrow one, in both modes, non-ASCII included.
TEST_F(LoggerTest, WideEntriesWriteTheSameBytesAsNarrowOnes) {
  for (bool plain : {true, false}) {
    // Two folders, because both loggers would otherwise append to the same dated file.
    kx_test::TempDir narrow_dir, wide_dir;
    ClockedLogger narrow(L"模块", narrow_dir.wpath() + L"/m_log");
    ClockedLogger wide(L"模块", wide_dir.wpath() + L"/m_log");
    if (plain) {
      narrow.SetLevel(LOG_LEVEL_ALL);
      wide.SetLevel(LOG_LEVEL_ALL);
    }
    narrow.Print(LOG_LEVEL_ERROR, "d\\f.cpp", "ns::F", 5, "%d %s", 12, "开始 ü");
    // Wide text needs %ls here where the narrow call uses %s; the other arguments are the same.
    wide.Print(LOG_LEVEL_ERROR, L"d\\f.cpp", L"ns::F", 5, L"%d %ls", 12, L"开始 ü");
    const std::string bytes = narrow_dir.Read("m_log20261213.txt");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(wide_dir.Read("m_log20261213.txt"), bytes) << "plain=" << plain;
    // The module name is given as wide text in both loggers and must come out in UTF-8. at(0)
    // throws when no line was written, where an index would read past the end.
    EXPECT_NE(decode_log_line(crlf_lines(bytes).at(0), kx_build::kLogKey).find("[模块][ERROR]"),
              std::string::npos);
  }
}

// Only the day of the month is compared: a month without entries keeps the old file.
TEST_F(LoggerTest, FileFollowsTheDayOfTheMonth) {
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "before midnight");
  logger.now = {2026, 12, 14, 0, 0, 0, 1};
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "after midnight");
  // The day is 14 again, though in another month, so the entry goes to m_log20261214.txt. Its own
  // timestamp still shows 2027/01/14.
  logger.now = {2027, 1, 14, 8, 0, 0, 0};
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "a month later");
  // The day differs from 14, so a new file is opened, named with the full new date.
  logger.now = {2027, 1, 15, 8, 0, 0, 0};
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "next day");

  EXPECT_EQ(crlf_lines(Read("m_log20261213.txt")).size(), 1u);
  const std::vector<std::string> lines = crlf_lines(Read("m_log20261214.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("[2027/01/14 08:00:00.000]"), std::string::npos);
  EXPECT_FALSE(Exists("m_log20270114.txt"));
  EXPECT_EQ(crlf_lines(Read("m_log20270115.txt")).size(), 1u);
}

// A file that cannot be opened is not retried within the day.
TEST_F(LoggerTest, FailedOpenDropsEntriesUntilTheDayChanges) {
  const fs::path folder = dir_.path() / "lg_log";
  // The prefix points into a folder that does not exist yet, so the first attempt to open the file
  // fails.
  ClockedLogger logger(L"m", folder.wstring() + L"/m_log");
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "no folder yet");
  fs::create_directory(folder);
  // The folder is there now, but the day is still 13, so the failed open is not repeated and this
  // entry is lost too.
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "same day");
  EXPECT_FALSE(fs::exists(folder / "m_log20261213.txt"));
  logger.now.day = 14;
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "next day");
  // One line: the two dropped entries are not kept back and written later.
  EXPECT_EQ(crlf_lines(dir_.Read("lg_log/m_log20261214.txt")).size(), 1u);
}

TEST_F(LoggerTest, EmptyPathPrefixWritesNothing) {
  ClockedLogger logger(L"m", L"");
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "nowhere");
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// The dated path is limited to 254 characters (a buffer of 255 with its terminator).
TEST_F(LoggerTest, DatedPathLongerThan254CharactersGetsNoFile) {
  const std::wstring base = dir_.wpath() + L"/";
  // "20261213.txt" is 12 characters, the part that the logger adds to its prefix.
  const size_t dated = std::wstring(L"20261213.txt").size();
  for (size_t total : {254u, 255u}) {
    // The 6 is the length of "/m_log". With a base of 30 characters and a total of 254, the folder
    // name gets 254 - 30 - 12 - 6 = 206 characters.
    const std::wstring folder = base + std::wstring(total - base.size() - dated - 6, L'd');
    fs::create_directory(folder);
    ClockedLogger logger(L"m", folder + L"/m_log");
    logger.SetLevel(LOG_LEVEL_ALL);
    logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "x");
    const std::wstring path = folder + L"/m_log20261213.txt";
    // Confirms the arithmetic first; with a wrong length the next check would test nothing.
    ASSERT_EQ(path.size(), total);
    EXPECT_EQ(fs::exists(path), total <= 254) << total;
  }
}

// Entries of many threads never interleave inside a line.
TEST_F(LoggerTest, ConcurrentEntriesStayWhole) {
  ClockedLogger logger(L"m", Prefix());
  logger.SetLevel(LOG_LEVEL_ALL);
  constexpr int kThreads = 4, kEntries = 200;
  {
    // Each jthread joins when the vector is destroyed at the end of this block, so the 800 entries
    // are written before the file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value, because the loop changes it while the threads run; the logger is
      // shared by reference.
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kEntries; ++i) {
          // The filler letter belongs to the thread: thread 2 writes a hundred times c. A line
          // mixed from two threads would break the run or carry the wrong letter.
          logger.Print(LOG_LEVEL_INFO, "f", "g", 1, "thread %d entry %d %s", t, i,
                       std::string(100, 'a' + t).c_str());
        }
      });
    }
  }
  // The groups are the thread, the entry number and the run of letters. Requiring exactly 100
  // letters catches a line that was cut short.
  const std::regex line_shape(
      R"(\[m\]\[ INFO\]\[2026/12/13 09:05:07\.042\]\[tid *\d+\]\[f\]\[g\]\[1\] thread (\d) entry (\d+) ([a-d]{100}))");
  std::set<std::string> seen;
  for (const std::string& line : crlf_lines(Read())) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_shape)) << line;
    EXPECT_EQ(m[3].str()[0], 'a' + std::stoi(m[1].str()));
    seen.insert(m[1].str() + "/" + m[2].str());
  }
  // The set holds one item for each pair of thread and entry, so 800 means that none was lost.
  EXPECT_EQ(seen.size(), size_t{kThreads * kEntries});
}

TEST(LogExcerptTest, LongTextsAreCutAtACharacterWithTheirLength) {
  std::string chinese;
  for (int i = 0; i < 2000; ++i) chinese += "中";  // 6000 bytes; byte 4096 is inside a character
  // The limit is 4096 bytes: that many pass unchanged, and one more is cut and gets the full
  // length added. "中" takes 3 bytes, so 1365 characters fill 4095; the next would end at 4098, and
  // the cut falls back to 4095 instead of splitting it.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(4096, 'a'), std::string(4096, 'a')},
      {std::string(4097, 'a'), std::string(4096, 'a') + "...[4097 bytes]"},
      {std::string(1000000, 'b'), std::string(4096, 'b') + "...[1000000 bytes]"},
      {chinese, chinese.substr(0, 4095) + "...[6000 bytes]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_excerpt(c.text), c.expected) << c.text.size();
  }
}

// An outside text cannot start a line of its own: a forged entry stays inside the real one.
TEST(LogExcerptTest, ControlCharactersAreEscaped) {
  std::string escaped_newlines;
  // An escape is two characters, so 4096 line feeds become 8192. The limit applies to the text
  // going in, and the result may be longer.
  for (int i = 0; i < 4096; ++i) escaped_newlines += "\\n";
  // A backslash already in the text is left as it is, so the "\n" spelled out after "中" looks just
  // like an escaped line feed and the original cannot be rebuilt with certainty. The NUL is
  // appended as a separate string because a literal would end there.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"busy\r\n[launcher][ERROR] forged", "busy\\r\\n[launcher][ERROR] forged"},
      {"a\tb\x1b[31mc\x7f\x01" + std::string(1, '\0') + "中\\n",
       "a\\tb\\x1b[31mc\\x7f\\x01\\x00中\\n"},
      // The cut counts the text's own bytes.
      {std::string(4097, '\n'), escaped_newlines + "...[4097 bytes]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_excerpt(c.text), c.expected) << c.text;
  }
}

TEST(QualifiedNameTest, CutsReturnTypeParametersAndQualifiers) {
  // The texts have the form of GCC's __PRETTY_FUNCTION__. Simple searches for a blank or a
  // parenthesis fail on several: the template return type contains blanks, operator() has
  // parentheses in its name, operator<< and operator< have unpaired angle brackets, and "operator
  // new" has a blank. The "[with ...]" and "::<lambda()>" endings are dropped.
  const struct {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"void CoreWrapper::Run()", "CoreWrapper::Run"},
      {"static bool kx_common::other_helper::x(int)", "kx_common::other_helper::x"},
      {"bool kx_common::other_helper::enable_file_log(bool, ModuleHandle, bool)",
       "kx_common::other_helper::enable_file_log"},
      {"int main()", "main"},
      {"CoreWrapper::CoreWrapper()", "CoreWrapper::CoreWrapper"},
      {"virtual int Wnd::Handle(unsigned int, long int) const", "Wnd::Handle"},
      {"const char* ns::Name(const std::string&)", "ns::Name"},
      {"std::vector<std::pair<int, int> > ns::Box<T>::Get(std::map<int, int>) [with T = int]",
       "ns::Box<T>::Get"},
      {"static void ns::F<N>::G() [with int N = 3; std::string = std::__cxx11::basic_string<char>]",
       "ns::F<N>::G"},
      {"bool Cmp::operator()(int, int) const", "Cmp::operator()"},
      {"std::ostream& operator<<(std::ostream&, const X&)", "operator<<"},
      {"bool ns::X::operator<(const ns::X&) const", "ns::X::operator<"},
      {"static void* Pool::operator new(std::size_t)", "Pool::operator new"},
      {"Foo::operator bool() const", "Foo::operator bool"},
      {"CoreWrapper::Run()::<lambda()>", "CoreWrapper::Run"},
      {"plain_name", "plain_name"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx_log_detail::QualifiedName(c.pretty), c.name);
}

TEST(QualifiedNameTest, MacroGivesTheCallersName) {
  // A class inside a function brings that function into its name. The "()" after TestBody must
  // stay, because the parameter list to cut is the last one, that of Name.
  struct Local {
    static std::string Name(int) { return KX_FUNCTION; }
  };
  EXPECT_EQ(Local::Name(0),
            "{anonymous}::QualifiedNameTest_MacroGivesTheCallersName_Test"
            "::TestBody()::Local::Name");
}

// The process's own logger, in "lg_log" beside this test program: plain, then scrambled.
TEST(EnableFileLogTest, CreatesTheProgramsLoggerAndLogsTheStart) {
  const fs::path folder = fs::path(host::exe_dir()) / "lg_log";
  const bool folder_existed = fs::exists(folder);
  // The real clock, since enable_file_log creates its own logger and ClockedLogger cannot be used
  // here.
  const LogTime today = kx_log_detail::local_now();
  const fs::path file = folder / oh::string_format("logger_test_log%04d%02d%02d.txt", today.year,
                                                   today.month, today.day);
  const bool file_existed = fs::exists(file);
  // Another run on the same day may have left entries. The new ones are appended, so reading
  // starts at this offset.
  const std::uintmax_t old_size = file_existed ? fs::file_size(file) : 0;
  // Leaves the program's folder as it was, also when an assertion ends the test early.
  struct Restore {
    fs::path folder, file;
    bool folder_existed, file_existed;
    // If the folder is new it goes with its contents; if just the file is new, that file goes; if
    // both were there, neither is removed. The error_code forms report failure without throwing,
    // which matters in a destructor.
    ~Restore() {
      std::error_code ignored;
      if (!folder_existed) {
        fs::remove_all(folder, ignored);
      } else if (!file_existed) {
        fs::remove(file, ignored);
      }
    }
  } restore{folder, file, folder_existed, file_existed};

  ASSERT_TRUE(oh::enable_file_log(true, nullptr, false));
  ASSERT_NE(g_logger, nullptr);
  // The next call replaces g_logger without freeing the old logger, so its address has to be kept
  // here for the delete.
  Logger* const plain = g_logger;
  ASSERT_TRUE(oh::enable_file_log(false, nullptr, false));
  EXPECT_NE(g_logger, plain);
  delete plain;  // abandoned by design; nothing else here holds it
  KX_LOG(LOG_LEVEL_DEBUG, "macro %d", 5);
  // Has to stay directly below KX_LOG: the 1 is the distance to it, and a line put between them
  // would break the comparison with the logged number.
  const int macro_line = __LINE__ - 1;

  std::string bytes;
  // The path was built from the date at the start of the test; if the day changes before the
  // entries are written, they land in another file.
  ASSERT_TRUE(host::read_file(file.wstring(), bytes)) << "crossed midnight?";
  const std::vector<std::string> lines = crlf_lines(bytes.substr(old_size));
  // The start entry of the plain logger, the start entry of the scrambled one, and the macro's
  // entry.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].front(), '[');
  EXPECT_NE(lines[1].front(), '[');
  // The pattern pins the number of the start entry to 809, so a change that moves that logging
  // call in other.cpp has to be matched here.
  const std::regex start_entry(
      R"(\[logger_test\]\[ INFO\]\[(\d{4})/(\d\d)/(\d\d) \d\d:\d\d:\d\d\.\d{3}\]\[tid *\d+\])"
      R"(\[other\.cpp\]\[kx_common::other_helper::enable_file_log\]\[809\] 开始)");
  for (const std::string& line : {lines[0], decode_log_line(lines[1], kx_build::kLogKey)}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, start_entry)) << line;
    // The third group is the day; the first two are the year and the month.
    EXPECT_EQ(std::stoi(m[3].str()), today.day);
  }
  // "[logger_test]" is 13 characters and "[DEBUG]" 7, together 20.
  EXPECT_EQ(decode_log_line(lines[2], kx_build::kLogKey).substr(0, 20), "[logger_test][DEBUG]");
  EXPECT_NE(decode_log_line(lines[2], kx_build::kLogKey)
                .find("][logger_test.cpp][{anonymous}::EnableFileLogTest_"
                      "CreatesTheProgramsLoggerAndLogsTheStart_Test::TestBody][" +
                      std::to_string(macro_line) + "] macro 5"),
            std::string::npos)
      << decode_log_line(lines[2], kx_build::kLogKey);
}

// ---- Cleanup of old files ----

class CleanupTest : public ::testing::Test {
 protected:
  // Passed to the cleanup in place of the real date, so the ages of the dated names below stay
  // fixed.
  static constexpr year_month_day kToday{std::chrono::year{2026}, std::chrono::month{12},
                                         std::chrono::day{13}};
  void Make(const std::vector<std::string>& names) {
    for (const std::string& name : names) dir_.Write(name, "x");
  }
  // Lists folders as well as files, since a folder with a dated name must survive the cleanup.
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // File names in the order the cleanup walks them.
  std::vector<std::string> WalkOrder() const {
    std::vector<std::wstring> paths;
    EXPECT_TRUE(oh::list_files(dir_.wpath(), paths, false, L".txt", true));
    std::vector<std::string> names;
    for (const std::wstring& p : paths) names.push_back(fs::path(p).filename().string());
    return names;
  }
  // Without a word the cleanup looks for the date after "log". The slash at the end of the folder
  // is optional: other tests here pass the path without it.
  void Clean(const wchar_t* word = nullptr) {
    kx_log_detail::clean_log_folder(dir_.wpath() + L"/", word, kToday);
  }

  kx_test::TempDir dir_;
};

TEST_F(CleanupTest, KeepsTheLastThreeDaysAndDeletesOlderAndFutureFiles) {
  // Kept are today and the two days before, 11 to 13 December; the 10th and dates after today go.
  // The eight characters after the word decide, so "-old" is kept for its date while "extra" is
  // deleted for its own. A name without the word, or with nothing but ".txt" after it, is passed
  // over, and other extensions, .TXT included, are not looked at.
  Make({"m_log20261213.txt", "m_log20261212.txt", "m_log20261211.txt", "m_log20261210.txt",
        "m_log20251213.txt", "m_log20261214.txt", "m_log20270101.txt", "m_log20261213-old.txt",
        "m_log20261101extra.txt", "notes.txt", "m_log.txt", "m_log20260101.TXT",
        "m_log20260101.dat", "m_log20260101"});
  fs::create_directory(dir_.path() / "m_log20260102.txt");  // a folder, not a file
  Clean();
  EXPECT_EQ(Left(), (std::set<std::string>{
                        "m_log20261213.txt", "m_log20261212.txt", "m_log20261211.txt",
                        "m_log20261213-old.txt", "notes.txt", "m_log.txt", "m_log20260101.TXT",
                        "m_log20260101.dat", "m_log20260101", "m_log20260102.txt"}));
}

TEST_F(CleanupTest, AgeCountsAcrossMonthAndYearEnds) {
  // With 2 December as today, 30 November is two days old and stays. Subtracting the dates as
  // numbers would give 1202 - 1130 = 72 and delete it.
  Make({"a_log20261130.txt", "a_log20261201.txt"});
  kx_log_detail::clean_log_folder(
      dir_.wpath(), nullptr,
      {std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{2}});
  EXPECT_EQ(Left(), (std::set<std::string>{"a_log20261130.txt", "a_log20261201.txt"}));
  Make({"b_log20241229.txt", "b_log20241228.txt"});
  kx_log_detail::clean_log_folder(
      dir_.wpath(), nullptr,
      {std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{31}});
  // 29 December is two days before the 31st and stays; the 28th is three days before and goes. The
  // two files from 2026 now lie in the future and are deleted as well.
  EXPECT_EQ(Left(), (std::set<std::string>{"b_log20241229.txt"}));
}

TEST_F(CleanupTest, OtherWordSelectsTheDateText) {
  Make({"m_journal20200101.txt", "m_log20200101.txt"});
  // The word replaces "log" and is not added to it, so the old m_log file is left alone.
  Clean(L"journal");
  EXPECT_EQ(Left(), (std::set<std::string>{"m_log20200101.txt"}));
}

// A bad date ends the pass: whatever the directory order, the files walked before it are
// cleaned and the ones after it stay.
TEST_F(CleanupTest, BadDateEndsThePassWhereverItIsListed) {
  // Letters, seven digits, 30 February, a year of 1399 and a date with dashes are the forms
  // refused as dates.
  for (const char* bad : {"m_logABCDEFGH.txt", "m_log2026121.txt", "m_log20260230.txt",
                          "m_log13991213.txt", "m_log2026-12-13.txt"}) {
    // Clears what the previous round left behind; its bad name would otherwise end this pass as
    // well.
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
    Make({bad, "m_log20200101.txt", "m_log20200102.txt", "m_log20200103.txt", "m_log20200104.txt",
          "m_log20261213.txt"});
    // The order has to be taken after the last file is made and before the cleanup, so that both
    // walk the same listing.
    const std::vector<std::string> order = WalkOrder();
    const auto bad_at = std::find(order.begin(), order.end(), bad);
    ASSERT_NE(bad_at, order.end());
    // The bad name itself stays, with what follows it. If it comes third, the two files before it
    // are deleted unless one of them is today's.
    std::set<std::string> expected(bad_at, order.end());
    // Today's file stays even when it is walked before the bad name, because it is not old enough
    // to go.
    expected.insert("m_log20261213.txt");
    Clean();
    EXPECT_EQ(Left(), expected) << bad;
  }
}

}  // namespace
