// Folders and files in shared places: made for this user alone, and refused
// when another user owns them or may write them, or when they are links or
// of the wrong kind.
#include "base/private_files.h"
#include "support/other_user.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730 {
namespace {

using testing::TemporaryDirectory;

// lstat is used rather than stat, so a symbolic link reports its own mode and not its target's.
// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t modeOf(const std::string& path) {
    struct stat node {};
    EXPECT_EQ(::lstat(path.c_str(), &node), 0) << path;
    return node.st_mode & 07777;
}

// Sets the umask for one test, so that modes are ours and not the default's.
class PrivateFilesTest : public ::testing::Test {
  protected:
    // With the mask at zero, any mode seen afterwards is the one the code under test asked for.
    // umask returns the old mask, which TearDown puts back.
    void SetUp() override { savedMask_ = ::umask(0); }
    void TearDown() override { ::umask(savedMask_); }

    // Each test makes its paths under this folder of its own.
    TemporaryDirectory temporary_;

  private:
    mode_t savedMask_ = 0;
};

TEST_F(PrivateFilesTest, FolderIsMadeForThisUserAlone) {
    // Neither "parent" nor "bus" exists yet, so the parent has to be made too. An empty problem
    // text means the folder is accepted.
    const std::string folder = temporary_ / "parent/bus";
    makePrivateFolder(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(privateFolderProblem(folder), "");
}

TEST_F(PrivateFilesTest, OwnFolderThatOthersMayReadIsClosed) {
    const std::string folder = temporary_ / "state";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // A folder of ours that others may read is narrowed to 0700 rather than refused.
    makePrivateFolder(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PrivateFilesTest, FolderIsRefusedWhenItIsNoFolderOfOursAlone) {
    const std::string target = temporary_ / "target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = temporary_ / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string shared = temporary_ / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0770), 0);
    const std::string file = temporary_ / "file";
    // open with O_CREAT followed at once by close only creates an empty file.
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {link, "is a symbolic link"},
        {shared, "other users may write it (mode 0770)"},
        {file, "is not a folder"},
    };
    // The reason must appear both in privateFolderProblem's text and in the exception
    // makePrivateFolder throws.
    for (const auto& refused : cases) {
        EXPECT_NE(privateFolderProblem(refused.path).find(refused.reason), std::string::npos)
            << refused.path << ": " << privateFolderProblem(refused.path);
        try {
            makePrivateFolder(refused.path);
            ADD_FAILURE() << refused.path << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(refused.reason), std::string::npos)
                << error.what();
        }
    }
    // makePrivateFolder does not narrow the mode of a folder it refuses.
    EXPECT_EQ(modeOf(shared), 0770u) << "a refused folder is left as it is";
}

TEST_F(PrivateFilesTest, FolderMadeByAnotherUserIsRefused) {
    if (!testing::canActAsOtherUser())
        GTEST_SKIP() << testing::kNeedsRoot;
    // The other user needs write access to the test folder to make an entry in it.
    ASSERT_EQ(::chmod(temporary_.path().c_str(), 0777), 0);
    const std::string squatted = temporary_ / "lx730-vbus";
    ASSERT_TRUE(testing::asOtherUser([&] { return ::mkdir(squatted.c_str(), 0755) == 0; }));
    // The message names the owner by numeric user id, here the one asOtherUser runs as.
    EXPECT_NE(privateFolderProblem(squatted).find("belongs to user 65534"), std::string::npos)
        << privateFolderProblem(squatted);
    EXPECT_THROW(makePrivateFolder(squatted), std::runtime_error);
}

TEST_F(PrivateFilesTest, FileIsCreatedForThisUserAlone) {
    const std::string path = temporary_ / "key0";
    std::string problem;
    // No mode is passed, so openPrivateFile itself must create the file as 0600.
    const UniqueFd fd = openPrivateFile(path, O_WRONLY | O_CREAT, problem);
    ASSERT_TRUE(fd.valid()) << problem;
    EXPECT_EQ(modeOf(path), 0600u);
    // The returned descriptor must not have O_NONBLOCK set, so writes on it block.
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "writes wait again";
}

TEST_F(PrivateFilesTest, FileIsRefusedWhenItIsNoRegularFileOfOursAlone) {
    const std::string target = temporary_ / "target";
    ASSERT_EQ(::close(::open(target.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    const std::string link = temporary_ / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = temporary_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string shared = temporary_ / "shared";
    ASSERT_EQ(::close(::open(shared.c_str(), O_CREAT | O_WRONLY, 0666)), 0);
    const std::string folder = temporary_ / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The link is refused both for a plain read and for an open that may create.
    const struct {
        std::string path;
        int flags;
        const char* reason;
    } cases[] = {
        {link, O_RDONLY, "is a symbolic link"},
        {link, O_WRONLY | O_CREAT, "is a symbolic link"},
        // Opening a FIFO for reading would wait for a writer for ever.
        {fifo, O_RDONLY, "is not a regular file"},
        {shared, O_RDWR, "other users may write it (mode 0666)"},
        {folder, O_RDONLY, "is not a regular file"},
    };
    for (const auto& refused : cases) {
        std::string problem;
        EXPECT_FALSE(openPrivateFile(refused.path, refused.flags, problem).valid()) << refused.path;
        EXPECT_NE(problem.find(refused.reason), std::string::npos) << problem;
        // rfind with position 0 matches only at the start, so the problem text must begin with the
        // path.
        EXPECT_EQ(problem.rfind(refused.path, 0), 0u) << problem;
    }
}

TEST_F(PrivateFilesTest, FileOfAnotherUserIsRefused) {
    if (!testing::canActAsOtherUser())
        GTEST_SKIP() << testing::kNeedsRoot;
    ASSERT_EQ(::chmod(temporary_.path().c_str(), 0777), 0);
    const std::string squatted = temporary_ / "guard.lock";
    ASSERT_TRUE(testing::asOtherUser(
        [&] { return ::close(::open(squatted.c_str(), O_CREAT | O_WRONLY, 0644)) == 0; }));
    std::string problem;
    // O_CREAT does not make an existing file of another user acceptable: the open is refused and
    // the owner is named.
    EXPECT_FALSE(openPrivateFile(squatted, O_RDWR | O_CREAT, problem).valid());
    EXPECT_NE(problem.find("belongs to user 65534"), std::string::npos) << problem;
}

} // namespace
} // namespace lx730
