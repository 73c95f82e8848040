// A host that is itself a Qt program: the library loaded with dlopen uses the host's application
// object for its windows, and refuses to work on a thread that object does not run on. This
// program links none of the library's code, only Qt.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {
const char* program_ = nullptr;
}

namespace {

using ApiFunction = unsigned char (*)(const char*, void*);
constexpr std::size_t kBlockSize = 8197;  // up to and including ByteOut1

struct Library {
  void* handle = dlopen(TELLAVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ApiFunction api = handle ? reinterpret_cast<ApiFunction>(dlsym(handle, "API")) : nullptr;
  ~Library() {
    if (handle) dlclose(handle);
  }
};

class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-qthost-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("TELLAVIX_HOME", home_.c_str(), 1);
    setenv("TELLAVIX_UNATTENDED", "1", 1);
  }
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }
  std::string home_;
  std::unique_ptr<unsigned char[]> block_ = std::make_unique<unsigned char[]>(kBlockSize);
};

TEST_F(QtHostTest, TheLibraryBuildsItsWindowsOnTheHostsApplication) {
  QCoreApplication* const app = QCoreApplication::instance();
  const qsizetype before = QApplication::topLevelWidgets().size();
  {
    Library lib;
    ASSERT_NE(lib.api, nullptr) << dlerror();
    EXPECT_EQ(lib.api("FSENT", block_.get()), 0);
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_GT(QApplication::topLevelWidgets().size(), before + 20);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(lib.api("RUN", block_.get()), 3);  // nothing loaded
  }
  // Unloaded: its windows are gone, the host's application stays.
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
  EXPECT_EQ(QCoreApplication::instance(), app);
}

TEST_F(QtHostTest, LoadedOnAThreadTheApplicationDoesNotRunOnTheLibraryRefusesEveryCall) {
  const qsizetype before = QApplication::topLevelWidgets().size();
  int first = -1, second = -1;
  std::thread([&] {
    Library lib;
    ASSERT_NE(lib.api, nullptr) << dlerror();
    first = lib.api("FSENT", block_.get());
    second = lib.api("FSENT", block_.get());
  }).join();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

// This program again, as a host whose QApplication ends while the library is still loaded:
// the library's windows must go while Qt still stands.
TEST_F(QtHostTest, AHostWhoseApplicationEndsBeforeTheUnloadEndsCleanly) {
  const std::string cfg = home_ + "/Host.cfg";
  ASSERT_EQ(std::system(("cp '" HOST_CONFIGURATION "' '" + cfg + "'").c_str()), 0);
  const int status =
      std::system(("'" + std::string(program_) + "' --end-with-library '" + cfg + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The host of the test above: its QApplication is destroyed at the end of main, the library
// never unloaded.
Library* g_neverUnloaded = nullptr;
int EndWithLibrary(int argc, char** argv) {
  QApplication app(argc, argv);
  g_neverUnloaded = new Library;
  if (!g_neverUnloaded->api) return 10;
  auto block = std::make_unique<unsigned char[]>(kBlockSize);
  std::strncpy(reinterpret_cast<char*>(block.get()), argv[2], 1023);
  return g_neverUnloaded->api("LOAD", block.get());
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  program_ = argv[0];
  if (argc == 3 && std::strcmp(argv[1], "--end-with-library") == 0)
    return EndWithLibrary(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
