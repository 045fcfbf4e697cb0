// The update list reader: channel check, both sections, the package rules and the comparison with
// an installation in a temporary folder (the launcher's own settings: the third-party folder is the
// installation).
#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/temp_folder.h"
#include "host/path.h"
#include "launcher_core/launcher_core.h"

namespace {

class ListEngine : public LauncherCoreWrapper {
 public:
  explicit ListEngine(const std::filesystem::path& dir) {
    const std::string settings = R"({"version":1141,"product_type":"2","base_channel":"TavrinOwe",)"
                                 R"("third_party_path":")" +
                                 dir.string() + R"("})";
    fuzz_check(InitFor(settings, (dir / "launcher.exe").wstring()) == 1);
  }

  void Read(const std::string& text) {
    ResetUpdate();
    VerifyChannel(text);
    const int result = FormatUpdateList(text);
    fuzz_check(result == kUpdateNone || result == kUpdateFiles || result == kListNotXml ||
               result == kListException);
    fuzz_check(total_bytes_ >= 0);
    fuzz_check((result == kUpdateFiles) == (total_bytes_ > 0));
    for (const UpdateItem& item : file_list_) {
      fuzz_check(item.size > 0);
      fuzz_check(item.path.starts_with(install_dir_ + host::kPathSeparator));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ListEngine engine(fuzz_temp_folder());
  engine.Read(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
