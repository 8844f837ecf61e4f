// The companion programs' files by host path: atomic replacement, the locked
// rewrite of a prefix, reading only regular files, listing and examining.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/companion_files.h"
#include "support/host_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The names of a folder, or a failed test.
std::vector<std::string> namesIn(const std::string& folder)
{
    // A failed listing is recorded with the folder's name, but the test runs on: a fatal assertion
    // cannot be used in a function that returns a value. The caller then gets an empty list, so
    // its comparison with the expected names fails too.
    Result<std::vector<std::string>> names = listHostDir(folder);
    EXPECT_TRUE(names.ok()) << folder;
    return names.valueOr({});
}

TEST(CompanionFiles, WritesAtomicallyAndReadsBack)
{
    TempFolder folder("platform");
    const std::string file = folder / "setup.wg";
    // A missing file is a good answer here, an ok Result that holds false. Only the attempt to
    // read it gives ENOENT, with the path as the Status item.
    Result<bool> exists = hostFileExists(file);
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(*exists);
    Result<std::string> missing = readHostFile(file);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.status().is(ENOENT));
    EXPECT_EQ(missing.status().item(), file);

    // The length must be given, since a plain C string would end at the NUL after "one". The 10
    // bytes are 3 + NUL + 3 + CR LF + 0xFF, and all must come back unchanged, without any text
    // conversion.
    const std::string binary("one\0two\r\n\xFF", 10);
    ASSERT_TRUE(writeHostFileAtomic(file, binary).ok());
    EXPECT_EQ(readHostFile(file).valueOr("?"), binary);
    exists = hostFileExists(file);
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(*exists);

    // The mode is set between two writes because a replacement by a new file would otherwise take
    // the mode of its creation. The second text is also shorter than the first, so leftover bytes
    // would show.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(writeHostFileAtomic(file, "second").ok());
    EXPECT_EQ(readHostFile(file).valueOr("?"), "second");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string big(200000, 'x');
    ASSERT_TRUE(writeHostFileAtomic(file, big).ok());
    EXPECT_EQ(readHostFile(file).valueOr("?"), big);

    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"setup.wg"});  // no temporary left
}

TEST(CompanionFiles, FailuresLeaveNothingBehind)
{
    TempFolder folder("platform");
    // The writer does not create a missing parent folder; it passes on ENOENT.
    EXPECT_TRUE(writeHostFileAtomic(folder / "missing/x", "x").is(ENOENT));
    fs::create_directories(folder / "target");
    EXPECT_FALSE(writeHostFileAtomic(folder / "target", "x").ok());  // a folder is not replaced
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"target"});
    Result<std::vector<std::string>> none = listHostDir(folder / "missing");
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.status().is(ENOENT));
    // A path that runs through a regular file cannot exist, so the answer is false and not an
    // error.
    writeHost(folder / "file", "x");
    Result<bool> below = hostFileExists(folder / "file/below");
    ASSERT_TRUE(below.ok());
    EXPECT_FALSE(*below);
}

TEST(CompanionFiles, ListsNamesSorted)
{
    TempFolder folder("platform");
    // The names are written out of order. The expected order goes by byte value: '.' before 'B',
    // 'B' before 'a'. Hidden files and folders are listed, while "." and ".." are not.
    for (const char* name : {"b", "B", "a.txt", ".hidden"})
        writeHost(folder / name, "");
    fs::create_directories(folder / "sub");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{".hidden", "B", "a.txt", "b", "sub"}));
}

TEST(CompanionFiles, ReadsAPrefixOfRegularFilesOnly)
{
    TempFolder folder;
    writeHost(folder / "ten", "0123456789");
    struct Case {
        size_t limit;
        const char* bytes;
    };
    // The limits cover nothing, a part, exactly the whole and more than the whole. The size stays
    // 10 each time, because it tells the length of the file and not of the bytes read.
    for (const Case& c : {Case{0, ""}, Case{4, "0123"}, Case{10, "0123456789"},
                          Case{99, "0123456789"}}) {
        Result<HostFilePrefix> prefix = readHostFilePrefix(folder / "ten", c.limit);
        ASSERT_TRUE(prefix.ok()) << c.limit;
        EXPECT_EQ(prefix->bytes, c.bytes) << c.limit;
        EXPECT_EQ(prefix->size, 10u);
    }
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a
    // reader without a check of the kind would hang on either. The link also shows that the kind
    // is judged by its target.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder / "zero").c_str()), 0);
    fs::create_directories(folder / "dir");
    struct Refusal {
        const char* name;
        int code;
    };
    for (const Refusal& r : {Refusal{"fifo", ST_NOT_REGULAR_FILE},
                             Refusal{"zero", ST_NOT_REGULAR_FILE}, Refusal{"dir", EISDIR},
                             Refusal{"none", ENOENT}}) {
        Result<HostFilePrefix> prefix = readHostFilePrefix(folder / r.name, 10);
        ASSERT_FALSE(prefix.ok()) << r.name;
        EXPECT_EQ(prefix.code(), r.code) << r.name;
        EXPECT_EQ(prefix.status().item(), folder / r.name);
    }
    // The reader of whole files needs the same refusal, as it has no limit that would stop it.
    EXPECT_EQ(readHostFile(folder / "zero").code(), ST_NOT_REGULAR_FILE);
    EXPECT_EQ(hostErrorText(ST_NOT_REGULAR_FILE), "not a regular file");
    EXPECT_EQ(hostErrorText(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(hostErrorText(Status(EISDIR, "x")), std::strerror(EISDIR));
}

TEST(CompanionFiles, RewritesThePrefixUnderALockAndKeepsTheRest)
{
    TempFolder folder;
    const std::string file = folder / "setup.wg";
    writeHost(file, "head" + std::string(200000, 't'));
    // An unusual mode, so that a file created anew would hardly match it by chance.
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(symlink("setup.wg", (folder / "link").c_str()), 0);

    uint64_t seenSize = 0;
    // The change gets at most 4 bytes and the size of the whole file, 4 + 200000, and edits the
    // prefix in place. The call goes through a link, which must stay a link while its target gets
    // the new bytes.
    Status rewritten = rewriteHostFileLocked(folder / "link", 4,
                                             [&](std::string& prefix, uint64_t size) {
        seenSize = size;
        EXPECT_EQ(prefix, "head");
        prefix = "HEAD";
        return Status();
    });
    ASSERT_TRUE(rewritten.ok());
    EXPECT_EQ(seenSize, 200004u);
    EXPECT_EQ(readHost(file), "HEAD" + std::string(200000, 't'));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // A change that refuses ends the rewrite with its own Status, file untouched.
    rewritten = rewriteHostFileLocked(file, 4, [](std::string& prefix, uint64_t) {
        prefix = "LOST";
        return Status(ST_INVALID_DATA, "refused");
    });
    EXPECT_TRUE(rewritten.is(ST_INVALID_DATA));
    EXPECT_EQ(rewritten.item(), "refused");
    EXPECT_EQ(readHost(file).substr(0, 4), "HEAD");
    // A shorter file hands over what it has.
    writeHost(folder / "short", "ab");
    // With a limit of 4 a file of 2 bytes gives a prefix of 2. The change may lengthen it, and the
    // file then grows to 4 bytes.
    rewritten = rewriteHostFileLocked(folder / "short", 4, [](std::string& prefix, uint64_t size) {
        EXPECT_EQ(prefix, "ab");
        EXPECT_EQ(size, 2u);
        prefix = "abcd";
        return Status();
    });
    EXPECT_TRUE(rewritten.ok());
    EXPECT_EQ(readHost(folder / "short"), "abcd");
    EXPECT_TRUE(rewriteHostFileLocked(folder / "none", 4, [](std::string&, uint64_t) {
                    return Status();
                }).is(ENOENT));
    // Besides the link and the two files nothing may remain: no lock file, no temporary, and no
    // "none" made by the refused call.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"link", "setup.wg", "short"}));
}

TEST(CompanionFiles, MakesFoldersAndTellsKindAndAccess)
{
    TempFolder folder;
    EXPECT_TRUE(makeHostFolders(folder / "a/b/c/").ok());
    Result<HostFileInfo> info = hostFileInfo(folder / "a/b/c");
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->exists);
    EXPECT_TRUE(info->directory);
    EXPECT_TRUE(makeHostFolders(folder / "a/b/c").ok()) << "an existing folder is fine";
    writeHost(folder / "file", "xyz");
    // An existing file in the place of the wanted folder gives ENOTDIR, the same code as a file in
    // the middle of the path.
    EXPECT_TRUE(makeHostFolders(folder / "file").is(ENOTDIR));
    EXPECT_TRUE(makeHostFolders(folder / "file/sub").is(ENOTDIR));
    info = hostFileInfo(folder / "file");
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->regular);
    EXPECT_EQ(info->size, 3u);
    info = hostFileInfo(folder / "none");
    ASSERT_TRUE(info.ok());
    EXPECT_FALSE(info->exists);
    EXPECT_TRUE(hostWriteAccess(folder / "file").ok());
    EXPECT_TRUE(hostReadAccess(folder / "file").ok());
    // Write access is asked of the file itself, so a missing file is refused even though its
    // folder would let it be created.
    EXPECT_TRUE(hostWriteAccess(folder / "none").is(ENOENT));
    // The root keeps its slash, and a bare name belongs to the current folder.
    EXPECT_EQ(hostFolderOf("/x/y"), "/x");
    EXPECT_EQ(hostFolderOf("/x"), "/");
    EXPECT_EQ(hostFolderOf("x"), ".");
}

}  // namespace
