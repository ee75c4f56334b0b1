/*
 * Checks that Windows-style paths, with backslashes, drive letters and the wrong case, reach the
 * right files on a case-sensitive Linux file system, and that reading, appending and replacing
 * files hold up under odd input and several threads. The tests build their files with the standard
 * library in temporary directories, call the platform functions, and mostly look at the result by
 * other means, so a mapping mistake is not repeated on the checking side. The working directory,
 * the umask and an environment variable belong to the whole process, so a test that changes one
 * puts it back.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Text.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& s) { return plat::FromUtf8(s); }

// "/tmp/x/y" -> "\tmp\x\y": the form the system builds its paths in.
std::wstring Backslashed(const std::string& s) { return plat::ReplaceAll(W(s), L"/", L"\\"); }

void Touch(const std::string& path, const std::string& content = "") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// /proc/self/exe links to the running program, so the expected value does not depend on how the
// test was started.
std::string SelfExe() { return fs::read_symlink("/proc/self/exe").string(); }

// ---- pure path texts ----

TEST(PathText, FolderOfReplaceExtensionAndIsAbsolute) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool absolute;
    };
    // The folder keeps its last separator, and a path that ends in one is its own folder. A lone
    // leading backslash counts as absolute, while C:X.dll does not, being relative to the drive's
    // current directory.
    const Case cases[] = {
        {L"C:\\Empower\\Instruments\\X.dll", L"C:\\Empower\\Instruments\\", true},
        {L"/opt/empower/host", L"/opt/empower/", true},
        {L"\\share\\x", L"\\share\\", true},
        {L"/opt/Empower\\Instruments\\", L"/opt/Empower\\Instruments\\", true},
        {L"c:/x", L"c:/", true},
        {L"X.dll", L"", false},
        {L"sub\\X.dll", L"sub\\", false},
        {L"C:X.dll", L"", false},  // drive-relative: no folder known
        {L"", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::FolderOf(c.path), c.folder) << plat::ToUtf8(c.path);
        EXPECT_EQ(plat::IsAbsolutePath(c.path), c.absolute) << plat::ToUtf8(c.path);
    }
    EXPECT_EQ(plat::ReplaceExtension(L"SVXResourceJPN.dll", L".so"), L"SVXResourceJPN.so");
    EXPECT_EQ(plat::ReplaceExtension(L"a.b.dll", L".so"), L"a.b.so");
    EXPECT_EQ(plat::ReplaceExtension(L"NoExt", L".so"), L"NoExt.so");
    // The last dot belongs to a folder's name, so it starts no extension, and .so is appended
    // instead of replacing the rest of the path.
    EXPECT_EQ(plat::ReplaceExtension(L"C:\\dir.d\\NoExt", L".so"), L"C:\\dir.d\\NoExt.so");
}

// ---- path mapping ----

class PathMapping : public ::testing::Test {
protected:
    // Data and data differ only in case, so this tree needs a case-sensitive file system. DATA2
    // has no twin, so any spelling of it leads to one folder.
    void SetUp() override {
        Touch(dir.File("Empower/Instruments/SVXResourceJPN.dll"), "jpn");
        Touch(dir.File("Empower/Instruments/HTML/HS Heron/SVXHS-Default-Method.xml"));
        fs::create_directories(dir.File("Cases/Data"));
        fs::create_directories(dir.File("Cases/data"));
        fs::create_directories(dir.File("Cases/DATA2"));
    }
    svxtest::TempDir dir;
};

TEST_F(PathMapping, ResolvesEachComponentWithoutRegardToCase) {
    const std::string real = dir.File("Empower/Instruments/SVXResourceJPN.dll");
    const struct {
        std::wstring in;
        std::string out;
    } cases[] = {
        {W(real), real},
        {Backslashed(real), real},
        {Backslashed(dir.File("EMPOWER/instruments/svxresourcejpn.DLL")), real},
        {W(dir.Path()) + L"/empower\\INSTRUMENTS/html\\hs heron\\svxhs-default-method.XML",
         dir.File("Empower/Instruments/HTML/HS Heron/SVXHS-Default-Method.xml")},
        // A folder keeps its trailing separator.
        {Backslashed(dir.File("empower/instruments/")), dir.File("Empower/Instruments/")},
        // The existing part is resolved, the rest kept as given (a file to be created).
        {Backslashed(dir.File("empower/NewFolder/Log.txt")), dir.File("Empower/NewFolder/Log.txt")},
        {Backslashed(dir.File("empower/instruments/New.txt")), dir.File("Empower/Instruments/New.txt")},
        // The exact name wins; among several case variants the first in byte order.
        {W(dir.File("Cases/data")), dir.File("Cases/data")},
        {W(dir.File("Cases/Data")), dir.File("Cases/Data")},
        {W(dir.File("cases/DATA")), dir.File("Cases/Data")},
        {W(dir.File("cases/data2")), dir.File("Cases/DATA2")},
    };
    // For cases/DATA no exact name exists, which leaves Data and data; D (0x44) sorts before d
    // (0x64), so Data is chosen.
    for (const auto& c : cases) EXPECT_EQ(plat::ToNativePath(c.in), c.out) << plat::ToUtf8(c.in);
}

TEST_F(PathMapping, DrivePrefixStandsForTheRoot) {
    const std::string real = dir.File("Empower/Instruments/SVXResourceJPN.dll");
    EXPECT_EQ(plat::ToNativePath(L"C:" + Backslashed(dir.File("empower/instruments/svxresourcejpn.dll"))), real);
    // The drive letter is dropped whichever it is, and since nothing at /x/y has to exist, the
    // rest is kept as written.
    EXPECT_EQ(plat::ToNativePath(L"d:/x/y"), "/x/y");
    EXPECT_TRUE(plat::FileExists(L"C:" + Backslashed(dir.File("EMPOWER/Instruments/svxresourcejpn.dll"))));
}

TEST_F(PathMapping, PathsLongerThanTheSystemTakesAreNotResolved) {
    // Such a path names nothing; it comes back with its separators mapped only,
    // instead of being looked up folder by folder.
    std::wstring longPath = W(dir.Path());
    while (longPath.size() < 5000) longPath += L"\\EMPOWER";
    const std::string mapped = plat::ToNativePath(longPath);
    EXPECT_EQ(mapped.compare(0, dir.Path().size(), dir.Path()), 0);
    EXPECT_EQ(mapped.find('\\'), std::string::npos);
    // The fixture has an Empower folder directly in dir, so a lookup would have turned the first
    // EMPOWER into it. Finding no /Empower shows that none took place.
    EXPECT_EQ(mapped.find("/Empower"), std::string::npos);
    EXPECT_FALSE(plat::FileExists(longPath));
}

TEST_F(PathMapping, RelativePathsResolveAgainstTheCurrentDirectory) {
    const std::string saved = fs::current_path().string();
    // The working directory is shared by the whole process, so it is put back before anything is
    // compared.
    fs::current_path(dir.Path());
    const std::string mapped = plat::ToNativePath(L"empower\\instruments\\SVXRESOURCEJPN.DLL");
    const std::wstring cwd = plat::CurrentDirectory();
    fs::current_path(saved);
    EXPECT_EQ(mapped, "Empower/Instruments/SVXResourceJPN.dll");
    // The system reports the directory with symbolic links resolved, hence canonical() on the
    // expected side.
    EXPECT_EQ(cwd, W(fs::canonical(dir.Path()).string()));
}

TEST_F(PathMapping, FileOperationsGoThroughTheMapping) {
    const std::wstring windowsStyle = Backslashed(dir.File("EMPOWER/INSTRUMENTS/svxresourcejpn.dll"));
    EXPECT_TRUE(plat::FileExists(windowsStyle));
    EXPECT_EQ(plat::ReadWholeFile(windowsStyle), std::optional<std::string>("jpn"));
    EXPECT_TRUE(plat::AppendToFile(windowsStyle, "+"));
    // The content grows from jpn to jpn+ to jpn+!, each step through the wrongly cased path.
    EXPECT_TRUE(plat::WriteFileAtomic(windowsStyle, plat::ReadWholeFile(windowsStyle).value() + "!"));
    EXPECT_EQ(svxtest::ReadFile(dir.File("Empower/Instruments/SVXResourceJPN.dll")), "jpn+!");
    EXPECT_TRUE(plat::RemoveFile(windowsStyle));
    EXPECT_FALSE(plat::FileExists(windowsStyle));
    EXPECT_FALSE(plat::RemoveFile(windowsStyle));
    // No new file beside the old one under another case.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("Empower/Instruments")), fs::directory_iterator()), 1);
}

// ---- the process and its modules ----

// Restores $SVX_HOST_PROGRAM as the test found it.
class HostProgram : public ::testing::Test {
protected:
    // A null from getenv leaves the optional empty, so that TearDown can tell a variable that was
    // unset from one set to an empty text.
    void SetUp() override {
        if (const char* value = std::getenv("SVX_HOST_PROGRAM")) saved = value;
    }
    void TearDown() override {
        if (saved) setenv("SVX_HOST_PROGRAM", saved->c_str(), 1);
        else unsetenv("SVX_HOST_PROGRAM");
        // An empty path cancels the override, which would otherwise carry over into later tests.
        plat::SetHostProgramPathForTest(L"");
    }
    std::optional<std::string> saved;
};

TEST_F(HostProgram, OverrideThenEnvironmentThenTheExecutable) {
    unsetenv("SVX_HOST_PROGRAM");
    EXPECT_EQ(plat::HostProgramPath(), W(SelfExe()));
    EXPECT_EQ(plat::HostProgramFolder(), W(fs::path(SelfExe()).parent_path().string() + "/"));

    setenv("SVX_HOST_PROGRAM", "/opt/Empower/bin/host", 1);
    // The variable has to be read anew at this call: an answer remembered from the checks above
    // would still be the executable.
    EXPECT_EQ(plat::HostProgramPath(), L"/opt/Empower/bin/host");
    plat::SetHostProgramPathForTest(L"/srv/Empower/host.exe");
    EXPECT_EQ(plat::HostProgramPath(), L"/srv/Empower/host.exe");
    EXPECT_EQ(plat::HostProgramFolder(), L"/srv/Empower/");
    plat::SetHostProgramPathForTest(L"");
    EXPECT_EQ(plat::HostProgramPath(), L"/opt/Empower/bin/host");
    unsetenv("SVX_HOST_PROGRAM");
    EXPECT_EQ(plat::HostProgramPath(), W(SelfExe()));
}

TEST_F(HostProgram, ScopedHostFolderOfTheTestSupport) {
    std::wstring inside;
    {
        svxtest::ScopedHostFolder host;
        inside = plat::HostProgramFolder();
        EXPECT_EQ(inside, W(host.Path() + "/"));
    }
    EXPECT_NE(plat::HostProgramFolder(), inside);
}

void FunctionInTheTestExecutable() {}

TEST(ModulePath, SharedObjectAndExecutable) {
    const std::wstring platform = plat::ModulePathOf(reinterpret_cast<const void*>(&plat::ToNativePath));
    EXPECT_TRUE(plat::IsAbsolutePath(platform)) << plat::ToUtf8(platform);
    EXPECT_EQ(fs::path(plat::ToUtf8(platform)).filename(), "libsvxplatform.so");
    EXPECT_EQ(plat::ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheTestExecutable)), W(SelfExe()));
    // A stack address lies in no loaded module, which is reported as an empty path.
    int onTheStack = 0;
    EXPECT_EQ(plat::ModulePathOf(&onTheStack), L"");
}

// ---- files ----

TEST(Files, ReadWholeFileHonoursItsLimit) {
    svxtest::TempDir dir;
    Touch(dir.File("f"), "0123456789");
    EXPECT_EQ(plat::ReadWholeFile(dir.WFile("f"), 10), std::optional<std::string>("0123456789"));
    // The limit is inclusive, and a larger file fails as a whole instead of being cut to 9 bytes.
    EXPECT_EQ(plat::ReadWholeFile(dir.WFile("f"), 9), std::nullopt);
    EXPECT_EQ(plat::ReadWholeFile(dir.WFile("missing")), std::nullopt);
    EXPECT_EQ(plat::ReadWholeFile(dir.WPath()), std::nullopt);  // a folder
    Touch(dir.File("empty"));
    // An empty file is a success with empty text; nullopt is kept for failures.
    EXPECT_EQ(plat::ReadWholeFile(dir.WFile("empty")), std::optional<std::string>(""));
    // A FIFO nobody writes to must not block the reader.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(plat::ReadWholeFile(dir.WFile("fifo")), std::nullopt);
}

TEST(Files, PathWithAnEmbeddedNulNamesNothing) {
    svxtest::TempDir dir;
    Touch(dir.File("a"), "secret");
    // The explicit length 5 counts the NUL and .txt. A C call given this path would stop at the
    // NUL and reach the real file a.
    const std::wstring path = dir.WFile("a") + std::wstring(L"\0.txt", 5);
    EXPECT_EQ(plat::ToNativePath(path), "");
    EXPECT_FALSE(plat::FileExists(path));
    EXPECT_EQ(plat::ReadWholeFile(path), std::nullopt);
    EXPECT_FALSE(plat::AppendToFile(path, "x"));
    EXPECT_FALSE(plat::WriteFileAtomic(path, "x"));
    EXPECT_FALSE(plat::RemoveFile(path));
    EXPECT_EQ(svxtest::ReadFile(dir.File("a")), "secret");
}

TEST(Files, AppendCreatesTheFileAndFailsWithoutItsFolder) {
    svxtest::TempDir dir;
    EXPECT_TRUE(plat::AppendToFile(dir.WFile("log.txt"), "one\n"));
    EXPECT_TRUE(plat::AppendToFile(dir.WFile("log.txt"), "two\n"));
    EXPECT_EQ(svxtest::ReadFile(dir.File("log.txt")), "one\ntwo\n");
    // umask can only be read by setting it, so it is cleared and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("log.txt").c_str(), &st), 0);
    // A mask of 022 leaves 0644 here, and 077 leaves 0600.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    EXPECT_FALSE(plat::AppendToFile(dir.WFile("no/such/folder/log.txt"), "x"));
    EXPECT_FALSE(plat::AppendToFile(L"", "x"));
}

// A FIFO where a log file should be, with nobody reading it: the append fails
// and returns instead of blocking the caller (the host's thread) for good.
TEST(Files, AppendToAFifoNobodyReadsDoesNotBlock) {
    svxtest::TempDir dir;
    const std::string fifo = dir.File("Heron_At_3_MgsLog.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The append gets a thread of its own, so that blocking is noticed after 20 seconds instead of
    // hanging the test.
    auto append = std::async(std::launch::async, [&] { return plat::AppendToFile(plat::FromUtf8(fifo), "line\n"); });
    if (append.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked open go so that the test can end, then fail.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        append.wait();
        if (reader >= 0) close(reader);
        FAIL() << "AppendToFile blocked on a FIFO";
    }
    EXPECT_FALSE(append.get());
}

// Several threads appending records of different lengths: every record arrives
// whole and on its own line.
TEST(Files, ConcurrentAppendsNeverInterleave) {
    svxtest::TempDir dir;
    const std::wstring log = dir.WFile("Shared_MgsLog.txt");
    constexpr int kThreads = 8;
    constexpr int kRecords = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because each thread needs the number it was started with while
        // the loop goes on changing it. log can be captured by reference, since it outlives the
        // joins below.
        writers.emplace_back([&, t] {
            for (int r = 0; r < kRecords; ++r) {
                // Lengths climb by 37 and wrap: r = 81 gives 1 + 2997 = 2998 letters, and r = 82
                // gives 1 + 3034 % 3000 = 35. Long and short records thus compete for the end of
                // the file.
                const std::string line =
                    std::to_string(t) + ":" + std::to_string(r) + ":" + std::string(1 + (r * 37) % 3000, 'a' + t) + "\n";
                ASSERT_TRUE(plat::AppendToFile(log, line));
            }
        });
    }
    for (auto& w : writers) w.join();

    std::istringstream in(svxtest::ReadFile(dir.File("Shared_MgsLog.txt")));
    std::map<int, int> nextRecord;
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        const size_t a = line.find(':');
        // A record reads like 3:12:ddd, so t and r are enough to rebuild its payload: writer 3
        // uses the letter d, and record 12 needs 1 + 444 = 445 of them.
        const size_t b = line.find(':', a + 1);
        ASSERT_NE(b, std::string::npos) << line.substr(0, 40);
        const int t = std::stoi(line.substr(0, a));
        const int r = std::stoi(line.substr(a + 1, b - a - 1));
        ASSERT_EQ(line.substr(b + 1), std::string(1 + (r * 37) % 3000, 'a' + t)) << "record " << t << ":" << r;
        EXPECT_EQ(nextRecord[t]++, r);  // each writer's records in its own order
    }
    // 8 writers times 200 records make 1600 lines. The count catches records missing at a writer's
    // end, which the order check cannot see.
    EXPECT_EQ(lines, kThreads * kRecords);
}

TEST(Files, AtomicWriteReplacesContentKeepsModeAndLeavesNoTemporary) {
    svxtest::TempDir dir;
    const std::wstring file = dir.WFile("registry.reg");
    ASSERT_TRUE(plat::WriteFileAtomic(file, "first"));
    EXPECT_EQ(svxtest::ReadFile(dir.File("registry.reg")), "first");
    // A replacement that arrives as a new file would have a mode of its own, so 0600 surviving two
    // writes shows that the old mode is carried over.
    ASSERT_EQ(chmod(dir.File("registry.reg").c_str(), 0600), 0);
    ASSERT_TRUE(plat::WriteFileAtomic(file, "second, longer"));
    ASSERT_TRUE(plat::WriteFileAtomic(file, "3rd"));
    EXPECT_EQ(svxtest::ReadFile(dir.File("registry.reg")), "3rd");
    struct stat st {};
    ASSERT_EQ(stat(dir.File("registry.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // Through a symbolic link the link stays and its target gets the content.
    fs::create_directory(dir.File("real"));
    Touch(dir.File("real/target.reg"), "old");
    // A relative link target is resolved from the link's own folder, so this one leads to
    // real/target.reg inside dir.
    fs::create_symlink("real/target.reg", dir.File("link.reg"));
    ASSERT_TRUE(plat::WriteFileAtomic(dir.WFile("link.reg"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.reg")));
    EXPECT_EQ(svxtest::ReadFile(dir.File("real/target.reg")), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("real")), fs::directory_iterator()), 1);
    fs::remove(dir.File("link.reg"));
    fs::remove_all(dir.File("real"));

    EXPECT_FALSE(plat::WriteFileAtomic(dir.WFile("missing/x.reg"), "x"));
    EXPECT_FALSE(plat::WriteFileAtomic(dir.WPath() + L"/", "x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A reader never sees a mixture or a truncated file while a writer replaces it.
TEST(Files, ReaderSeesOnlyWholeVersionsDuringAtomicWrites) {
    svxtest::TempDir dir;
    const std::wstring file = dir.WFile("doc.xml");
    // The versions differ in both length and letter: a truncated file fails by its size, a mixed
    // one by its letters.
    const std::string versions[2] = {std::string(100000, 'A'), std::string(60000, 'B')};
    ASSERT_TRUE(plat::WriteFileAtomic(file, versions[0]));
    std::thread writer([&] {
        // Round 1 writes the B version and round 100 the A version. The file exists before this
        // thread starts, so the reader below must find it at every read, even in the middle of a
        // replacement.
        for (int i = 1; i <= 100; ++i) ASSERT_TRUE(plat::WriteFileAtomic(file, versions[i % 2]));
    });
    int reads = 0;
    for (; reads < 300; ++reads) {
        const std::optional<std::string> content = plat::ReadWholeFile(file);
        ASSERT_TRUE(content.has_value());
        ASSERT_TRUE(*content == versions[0] || *content == versions[1]) << "size " << content->size();
    }
    writer.join();
}

}  // namespace
