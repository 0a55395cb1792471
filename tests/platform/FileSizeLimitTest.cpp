// A write past the file-size limit (ulimit -f) fails as a write, with the
// system's reason, instead of ending the program.
#include "platform/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(FileSizeLimit, AWritePastTheLimitFailsWithFileTooLarge)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray path = folder.filePath(QStringLiteral("limited")).toLocal8Bit();
  // In a child of its own: the limit and the signal's disposition are the
  // process's, and without the call the child is ended by the signal.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReportFileSizeLimitAsWriteFailure();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      _exit(2);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
      _exit(3);
    char block[8192] = {};
    const ssize_t first = ::write(fd, block, sizeof block); // up to the limit
    const ssize_t second = ::write(fd, block, sizeof block);
    _exit(first == 4096 && second == -1 && errno == EFBIG ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
