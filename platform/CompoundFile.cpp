/*
 * Writes and reads OLE2 compound files through libgsf, with each element handed out as a
 * QIODevice. A TcCompoundWriter writes into a locked temporary file beside the target and renames
 * it over the target in Commit. Its TcStorageWriter handles create storages and streams as
 * children of the library's outfile. Each stream is a buffering TcCompoundOutputDevice that shares
 * counters, a byte total and the first failure text with its writer, so no further element can be
 * created while one is open and Commit sees every failure. A TcCompoundReader checks the signature
 * and opens the library's infile. Its TcStorageReader lists each storage's children once, and
 * streams are read through a 64 KiB cache.
 */
#include "platform/CompoundFile.h"

// Only the headers needed: the umbrella header pulls in GIO, whose "signals"
// clashes with Qt's keyword.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Runs gsf_init and installs the log handler once per process, even when writers and readers start
// on several threads; both Create and Open call it before using the library.
void InitializeGsf()
{
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // Damaged files are reported through our own messages; the library's
    // console warnings about them say nothing more.
    g_log_set_handler(
        "libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
  });
}

QString ErrorText(const GError *error)
{
  // Empty when there is no error or it has no message, so callers can fall back to their own
  // wording.
  return error && error->message ? QString::fromUtf8(error->message) : QString();
}

void SetError(QString *error, const QString &text)
{
  // Every error out-parameter of this file is optional.
  if (error)
    *error = text;
}

// Shared by all writers and read on every stream write, so a change made by SetSizeLimit reaches
// streams already open; it starts at 4294967295 bytes.
std::atomic<qint64> sizeLimit{TcCompoundWriter::FormatSizeLimit};

QString TooLargeText(qint64 limit)
{
  return u"The file would grow beyond %1 bytes, more than a compound file can hold; it was not written."_s
      .arg(limit);
}

// Writes go through a buffer: the table data stream writes a few bytes at a
// time, and each call into the library costs more than a copy.
class TcCompoundOutputDevice final : public QIODevice
{
public:
  // 65536 bytes; a single write at least this large goes straight to the library.
  static constexpr qsizetype BufferSize = 64 * 1024;

  TcCompoundOutputDevice(GsfOutput *output, GsfOutput *sink, int *openCount, qint64 *fileBytes,
                         QString *failure)
      : m_output(output), m_sink(sink), m_openCount(openCount), m_fileBytes(fileBytes),
        m_writerFailure(failure)
  {
    // Counted as open from construction, so Admit and Close refuse new elements until this device
    // closes; the counter, byte total and failure text it points to belong to the writer, which
    // must outlive the device.
    ++*m_openCount;
    m_buffer.reserve(BufferSize);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  ~TcCompoundOutputDevice() override
  {
    // Flushes and gives back the open count even when the caller never closed, then releases the
    // child reference CreateStream handed over.
    TcCompoundOutputDevice::close();
    g_object_unref(m_output);
  }

  bool isSequential() const override { return false; }
  // Includes bytes still buffered: with 100 bytes passed to the library and 20 buffered from
  // offset 90, the size is 110.
  qint64 size() const override { return qMax(m_size, m_bufferStart + m_buffer.size()); }

  bool seek(qint64 position) override
  {
    // The buffer must be written first: the library's position still sits at its first byte, and
    // seeking first would write it at the new place.
    if (!Flush() || !gsf_output_seek(m_output, position, G_SEEK_SET)) {
      setErrorString(u"The stream cannot be positioned at %1."_s.arg(position));
      return false;
    }
    return QIODevice::seek(position);
  }

  void close() override
  {
    // Makes a second close, as from the destructor, a no-op, so the open count is decremented
    // once.
    if (!isOpen())
      return;
    Flush();
    QIODevice::close();
    // A close or sink failure is recorded only when no earlier failure was, keeping the first
    // reason.
    if ((!gsf_output_close(m_output) || SinkFailed()) && !m_failed)
      Fail();
    --*m_openCount;
  }

protected:
  qint64 readData(char *, qint64) override { return -1; }

  qint64 writeData(const char *data, qint64 size) override
  {
    if (m_failed)
      return -1;
    // The format's stream and file sizes are 32-bit: stop before either
    // passes them, and the whole file fails.
    const qint64 growth = qMax<qint64>(0, pos() + size - this->size());
    const qint64 limit = TcCompoundWriter::SizeLimit();
    // The first test bounds this stream by its end position, the second the running total of every
    // stream of the writer.
    if (pos() + size > limit || *m_fileBytes + growth > limit) {
      m_failed = true;
      *m_writerFailure = TooLargeText(limit);
      setErrorString(*m_writerFailure);
      return -1;
    }
    *m_fileBytes += growth;
    // Keeps the buffer one contiguous run: with 60000 bytes buffered, an 8000-byte write flushes
    // them, and the 8000 start a new buffer.
    if (!m_buffer.isEmpty() && m_buffer.size() + size > BufferSize && !Flush())
      return -1;
    // The buffer is empty here, because any buffered bytes plus at least 65536 more were flushed
    // just above.
    if (size >= BufferSize) {
      if (!gsf_output_write(m_output, size_t(size), reinterpret_cast<const guint8 *>(data)) || SinkFailed())
        return Fail();
      m_size = qMax(m_size, pos() + size);
      return size;
    }
    if (m_buffer.isEmpty())
      m_bufferStart = pos();
    m_buffer.append(data, size);
    return size;
  }

private:
  bool Flush()
  {
    // An empty buffer still reports an earlier failure, so seek and close stop once the stream has
    // failed.
    if (m_buffer.isEmpty())
      return !m_failed;
    const bool written = gsf_output_write(m_output, size_t(m_buffer.size()),
                                          reinterpret_cast<const guint8 *>(m_buffer.constData()));
    m_size = qMax(m_size, m_bufferStart + m_buffer.size());
    // The buffer is dropped whether or not the write worked; after a failure the stream accepts
    // nothing more.
    m_buffer.clear();
    if (!written || SinkFailed()) {
      Fail();
      return false;
    }
    return true;
  }
  // The library passes a stream's big blocks on to the file without looking
  // at the outcome: a full disk would show only when the file is completed.
  bool SinkFailed() const { return gsf_output_error(m_sink) != nullptr; }
  // Returns -1 so writeData can pass it on; only the first reason of the whole file reaches the
  // writer.
  qint64 Fail()
  {
    m_failed = true;
    QString reason = ErrorText(gsf_output_error(m_output));
    if (reason.isEmpty())
      reason = ErrorText(gsf_output_error(m_sink));
    setErrorString(reason.isEmpty() ? u"The stream could not be written."_s : reason);
    // The file cannot be completed any more.
    if (m_writerFailure->isEmpty())
      *m_writerFailure = errorString();
    return -1;
  }

  GsfOutput *m_output;
  // Borrowed from the writer, which keeps the sink's own reference.
  GsfOutput *m_sink;
  int *m_openCount;
  qint64 *m_fileBytes;
  QString *m_writerFailure;
  QByteArray m_buffer;
  // Stream offset of the first buffered byte.
  qint64 m_bufferStart = 0;
  // Furthest end handed to the library so far.
  qint64 m_size = 0;
  bool m_failed = false;
};

// Reads go through a cache of its own: the table data stream reads a few
// bytes at a time.
class TcCompoundInputDevice final : public QIODevice
{
public:
  static constexpr qint64 CacheSize = 64 * 1024;

  // The length is taken once; reads never go past it.
  explicit TcCompoundInputDevice(GsfInput *input) : m_input(input), m_size(gsf_input_size(input))
  {
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~TcCompoundInputDevice() override { g_object_unref(m_input); }

  bool isSequential() const override { return false; }
  qint64 size() const override { return m_size; }

protected:
  qint64 readData(char *data, qint64 maxSize) override
  {
    // A miss loads up to 64 KiB starting at the read position: for a 100000-byte stream, a read at
    // 70000 loads 30000 bytes, and a read crossing a window's end loops and loads the next. It
    // returns fewer bytes than asked only at the end, and 0 there.
    qint64 at = pos();
    qint64 done = 0;
    while (done < maxSize && at < m_size) {
      if (at < m_cacheStart || at >= m_cacheStart + m_cache.size()) {
        const qint64 wanted = qMin(CacheSize, m_size - at);
        m_cache.resize(wanted);
        m_cacheStart = at;
        // gsf_input_seek reports failure with TRUE and gsf_input_read with null; bytes already
        // copied are then discarded, because the whole read fails.
        if (gsf_input_seek(m_input, at, G_SEEK_SET) ||
            !gsf_input_read(m_input, size_t(wanted), reinterpret_cast<guint8 *>(m_cache.data()))) {
          // A block chain that leaves the file, or a cut file.
          m_cache.clear();
          setErrorString(u"The stream is damaged: its bytes cannot be read."_s);
          return -1;
        }
      }
      const qint64 offset = at - m_cacheStart;
      const qint64 piece = qMin(maxSize - done, qint64(m_cache.size()) - offset);
      std::memcpy(data + done, m_cache.constData() + offset, size_t(piece));
      done += piece;
      at += piece;
    }
    return done;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  GsfInput *m_input;
  qint64 m_size;
  QByteArray m_cache;
  qint64 m_cacheStart = 0;
};

} // namespace

// Length counts UTF-16 units, so a surrogate pair uses two of the 31; a high surrogate must be
// followed by a low one, and the pair is skipped together.
bool IsValidCompoundName(const QString &name)
{
  if (name.isEmpty() || name.size() > MaxCompoundNameLength)
    return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c.unicode() == 0)
      return false;
    // An unpaired surrogate has no UTF-8 form for the library.
    if (c.isHighSurrogate()) {
      if (i + 1 >= name.size() || !name[i + 1].isLowSurrogate())
        return false;
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- writing

TcStorageWriter::TcStorageWriter(TcCompoundWriter *writer, GsfOutput *output, bool isRoot)
    : m_writer(writer), m_output(output), m_isRoot(isRoot)
{
}

TcStorageWriter::~TcStorageWriter()
{
  // A storage dropped without Close is closed here and its open count released; the root is never
  // closed here, because Commit or the writer's destructor closes the outfile.
  if (!m_isRoot && !m_closed) {
    m_closed = true;
    --m_writer->m_openStorages;
    gsf_output_close(m_output);
  }
  g_object_unref(m_output);
}

// Refuses in this order: closed storage, any open stream of the file, bad name, case-insensitive
// duplicate. "Data" then "DATA" both become "DATA", so the second is refused. The name stays taken
// even if creating the child then fails.
bool TcStorageWriter::Admit(const QString &name, QString *error)
{
  if (m_closed) {
    SetError(error, u"The storage is closed."_s);
    return false;
  }
  if (m_writer->m_openStreams > 0) {
    SetError(error, u"Another stream of the file is still open."_s);
    return false;
  }
  if (!IsValidCompoundName(name)) {
    SetError(error, u"\"%1\" is not a valid element name."_s.arg(name));
    return false;
  }
  const QString key = name.toUpper();
  if (m_names.contains(key)) {
    SetError(error, u"The storage already holds an element named \"%1\"."_s.arg(name));
    return false;
  }
  m_names.append(key);
  return true;
}

std::unique_ptr<TcStorageWriter> TcStorageWriter::CreateStorage(const QString &name, QString *error)
{
  if (!Admit(name, error))
    return nullptr;
  // TRUE asks the library for a storage rather than a stream.
  GsfOutput *child = gsf_outfile_new_child(GSF_OUTFILE(m_output), name.toUtf8().constData(), TRUE);
  if (!child) {
    SetError(error, u"The storage \"%1\" could not be created."_s.arg(name));
    return nullptr;
  }
  // Counted here, while a stream counts itself in its device's constructor.
  ++m_writer->m_openStorages;
  return std::unique_ptr<TcStorageWriter>(new TcStorageWriter(m_writer, child, false));
}

std::unique_ptr<QIODevice> TcStorageWriter::CreateStream(const QString &name, QString *error)
{
  if (!Admit(name, error))
    return nullptr;
  GsfOutput *child = gsf_outfile_new_child(GSF_OUTFILE(m_output), name.toUtf8().constData(), FALSE);
  if (!child) {
    SetError(error, u"The stream \"%1\" could not be created."_s.arg(name));
    return nullptr;
  }
  // The device takes over the child reference.
  return std::make_unique<TcCompoundOutputDevice>(child, m_writer->m_sink, &m_writer->m_openStreams,
                                                  &m_writer->m_bytes, &m_writer->m_failure);
}

bool TcStorageWriter::Close(QString *error)
{
  // Closing twice succeeds.
  if (m_closed)
    return true;
  if (m_isRoot) {
    SetError(error, u"The root is closed by the commit."_s);
    return false;
  }
  if (m_writer->m_openStreams > 0) {
    SetError(error, u"A stream of the storage is still open."_s);
    return false;
  }
  m_closed = true;
  // Counted as closed before the library close, so a failed close does not leave the file with an
  // open storage; the failure is kept so that Commit fails.
  --m_writer->m_openStorages;
  if (!gsf_output_close(m_output)) {
    m_writer->m_failure = ErrorText(gsf_output_error(m_output));
    SetError(error, u"The storage could not be written."_s);
    return false;
  }
  return true;
}

namespace {

// ".<target>.tabulex-<process id>-<8 hex digits>.tmp": the process id tells
// whether the writer is still running.
const QRegularExpression TemporaryNamePattern(u"^\\..+\\.tabulex-([0-9]+)-[0-9a-f]{8}\\.tmp$"_s);

bool ProcessRuns(qint64 id)
{
  // Signal 0 only tests existence, and EPERM means the process exists under another user; ids of 0
  // or above pid_t's range count as gone rather than being truncated or aimed at a process group.
  return id > 0 && id <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(id), 0) == 0 || errno == EPERM);
}

} // namespace

int TcCompoundWriter::RemoveStaleTemporaryFiles(const QString &folder)
{
  int removed = 0;
  // Hidden files are included because every temporary name starts with a dot.
  const QStringList names = QDir(folder).entryList({u".*.tmp"_s}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names) {
    const QRegularExpressionMatch match = TemporaryNamePattern.match(name);
    if (!match.hasMatch() || ProcessRuns(match.captured(1).toLongLong()))
      continue;
    // A writer holds a lock on its file while it writes: one of another
    // machine sharing the folder, whose process id means nothing here, keeps
    // its file.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    // O_NOFOLLOW makes open fail on a symbolic link with a matching name, and such an entry is
    // skipped.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
      continue;
    // The file is removed only when its lock can be taken at once; a locked file is kept.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

std::unique_ptr<TcCompoundWriter> TcCompoundWriter::Create(const QString &path, QString *error)
{
  InitializeGsf();
  const QFileInfo target(path);
  if (path.isEmpty() || target.isDir()) {
    SetError(error, u"\"%1\" is not a file name."_s.arg(path));
    return nullptr;
  }
  // What an earlier writer killed midway left behind.
  RemoveStaleTemporaryFiles(target.absolutePath());
  std::unique_ptr<TcCompoundWriter> writer(new TcCompoundWriter);
  writer->m_path = target.absoluteFilePath();
  // The temporary file lives beside the target, so that the rename that
  // completes the file never crosses file systems. Created with the default
  // permissions, as the target itself would be.
  int fd = -1;
  // Up to 100 random names; only a clash with an existing file retries, and any other error ends
  // the loop with errno still set.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    writer->m_temporary = QDir(target.absolutePath())
                              .filePath(u".%1.tabulex-%2-%3.tmp"_s.arg(target.fileName())
                                            .arg(qint64(::getpid()))
                                            .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
    fd = ::open(QFile::encodeName(writer->m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    SetError(error, QString::fromLocal8Bit(std::strerror(errno)));
    writer->m_temporary.clear();
    return nullptr;
  }
  // Held until the writer goes, on a handle of its own: closing the file
  // before the rename does not let it go.
  writer->m_lock = ::open(QFile::encodeName(writer->m_temporary).constData(), O_RDONLY | O_CLOEXEC);
  if (writer->m_lock >= 0)
    ::flock(writer->m_lock, LOCK_EX | LOCK_NB);
  // fdopen takes over fd; only on failure is it closed here.
  FILE *file = ::fdopen(fd, "wb");
  if (!file) {
    SetError(error, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    QFile::remove(writer->m_temporary);
    writer->m_temporary.clear();
    return nullptr;
  }
  // With FALSE the sink closes the FILE itself when it is closed.
  GsfOutput *sink = gsf_output_stdio_new_FILE(writer->m_temporary.toUtf8().constData(), file, FALSE);
  if (!sink) {
    std::fclose(file);
    QFile::remove(writer->m_temporary);
    writer->m_temporary.clear();
    SetError(error, u"The file could not be opened for writing."_s);
    return nullptr;
  }
  writer->m_outfile = gsf_outfile_msole_new(sink);
  // Kept to ask it for write failures.
  writer->m_sink = sink;
  // The root's handle is the outfile itself, referenced once more so that the
  // root and the writer each release their own.
  g_object_ref(writer->m_outfile);
  // The root borrows the writer pointer, so the writer must be destroyed after the root.
  writer->m_root.reset(new TcStorageWriter(writer.get(), GSF_OUTPUT(writer->m_outfile), true));
  return writer;
}

qint64 TcCompoundWriter::SizeLimit()
{
  return sizeLimit;
}

void TcCompoundWriter::SetSizeLimit(qint64 bytes)
{
  // Takes effect for every writer, including streams being written.
  sizeLimit = bytes;
}

TcCompoundWriter::~TcCompoundWriter()
{
  // The root goes first, releasing its extra outfile reference. An outfile left open is closed
  // into the temporary file, which is then removed. The lock is released last, so the file stays
  // locked until it is gone.
  m_root.reset();
  if (m_outfile) {
    if (!gsf_output_is_closed(GSF_OUTPUT(m_outfile)))
      gsf_output_close(GSF_OUTPUT(m_outfile));
    g_object_unref(m_outfile);
  }
  if (m_sink)
    g_object_unref(m_sink);
  if (!m_committed && !m_temporary.isEmpty())
    QFile::remove(m_temporary);
  if (m_lock >= 0)
    ::close(m_lock);
}

bool TcCompoundWriter::Commit(QString *error)
{
  if (m_committed)
    return true;
  // Every handle except the root must be closed first, since closing the outfile writes the
  // directory.
  if (m_openStreams > 0 || m_openStorages > 0) {
    SetError(error, u"An element of the file is still open."_s);
    return false;
  }
  GsfOutput *output = GSF_OUTPUT(m_outfile);
  const bool closed = gsf_output_close(output);
  // A stream's recorded failure takes precedence even when the outfile closed without error.
  if (!closed || !m_failure.isEmpty()) {
    const QString reason = m_failure.isEmpty() ? ErrorText(gsf_output_error(output)) : m_failure;
    SetError(error, reason.isEmpty() ? u"The file could not be written."_s : reason);
    return false;
  }
  // The directory and allocation tables come on top of the streams.
  if (QFileInfo(m_temporary).size() > SizeLimit()) {
    SetError(error, TooLargeText(SizeLimit()));
    return false;
  }
  // The temporary file lies in the target's folder, so the rename replaces the target in one step;
  // on any failure before it, the destructor removes the temporary file.
  if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
    SetError(error, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  m_committed = true;
  return true;
}

// ---------------------------------------------------------------- reading

TcStorageReader::TcStorageReader(GsfInfile *infile) : m_infile(infile)
{
  // Children are listed once here; a missing name becomes empty. A child counts as a storage when
  // it is an infile reporting zero or more children. Each child reference is released at once and
  // taken again by index when opened, so indices must match m_elements.
  const int count = gsf_infile_num_children(m_infile);
  for (int i = 0; i < count; ++i) {
    const char *name = gsf_infile_name_by_index(m_infile, i);
    GsfInput *child = gsf_infile_child_by_index(m_infile, i);
    Element element;
    element.Name = name ? QString::fromUtf8(name) : QString();
    element.IsStorage = child && GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
    if (child)
      g_object_unref(child);
    m_elements.append(element);
  }
}

TcStorageReader::~TcStorageReader()
{
  g_object_unref(m_infile);
}

int TcStorageReader::Find(const QString &name, bool storage) const
{
  // Among elements of the requested kind, an exact match wins even after a case-insensitive one:
  // with streams "data" and "Data", "Data" finds 1 and "DATA" finds 0.
  int loose = -1;
  for (int i = 0; i < m_elements.size(); ++i) {
    const Element &element = m_elements[i];
    if (element.IsStorage != storage)
      continue;
    if (element.Name == name)
      return i;
    if (loose < 0 && element.Name.compare(name, Qt::CaseInsensitive) == 0)
      loose = i;
  }
  return loose;
}

std::unique_ptr<TcStorageReader> TcStorageReader::OpenStorage(const QString &name, QString *error) const
{
  const int index = Find(name, true);
  GsfInput *child = index < 0 ? nullptr : gsf_infile_child_by_index(m_infile, index);
  if (!child || !GSF_IS_INFILE(child)) {
    if (child)
      g_object_unref(child);
    SetError(error, u"There is no storage named \"%1\"."_s.arg(name));
    return nullptr;
  }
  // The new reader takes over the child reference.
  return std::unique_ptr<TcStorageReader>(new TcStorageReader(GSF_INFILE(child)));
}

std::unique_ptr<QIODevice> TcStorageReader::OpenStream(const QString &name, QString *error) const
{
  const int index = Find(name, false);
  GsfInput *child = index < 0 ? nullptr : gsf_infile_child_by_index(m_infile, index);
  if (!child) {
    SetError(error, u"There is no stream named \"%1\"."_s.arg(name));
    return nullptr;
  }
  // Find considered only elements marked as streams; the device takes over the child reference.
  return std::make_unique<TcCompoundInputDevice>(child);
}

std::unique_ptr<TcCompoundReader> TcCompoundReader::Open(const QString &path, QString *error,
                                                         TeOpenFailure *kind)
{
  InitializeGsf();
  // Reset first, so a success reports ofNone.
  if (kind)
    *kind = ofNone;
  GError *failure = nullptr;
  GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &failure);
  if (!input) {
    SetError(error, ErrorText(failure));
    if (kind)
      *kind = ofUnreadable;
    if (failure)
      g_error_free(failure);
    return nullptr;
  }
  // The format's signature: a file that has it and does not open is damaged.
  static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  guint8 head[8] = {};
  // True only when the first eight bytes were read, match, and the input was positioned back at
  // its start; this alone decides between ofDamaged and ofNotCompound.
  const bool signed_ = gsf_input_size(input) >= 8 && gsf_input_read(input, 8, head) &&
                       std::memcmp(head, signature, 8) == 0 && gsf_input_seek(input, 0, G_SEEK_SET) == FALSE;
  GsfInfile *infile = gsf_infile_msole_new(input, &failure);
  // Only this function's reference to the input is released.
  g_object_unref(input);
  if (!infile) {
    const QString reason = ErrorText(failure);
    if (kind)
      *kind = signed_ ? ofDamaged : ofNotCompound;
    SetError(error, signed_ ? u"The file is damaged: %1"_s.arg(
                                  reason.isEmpty() ? u"its header or directory cannot be read."_s : reason)
                            : u"The file is not a compound file."_s);
    if (failure)
      g_error_free(failure);
    return nullptr;
  }
  std::unique_ptr<TcCompoundReader> reader(new TcCompoundReader);
  // The root reader takes over the infile and releases it when the reader goes.
  reader->m_root.reset(new TcStorageReader(infile));
  return reader;
}

TcCompoundReader::~TcCompoundReader() = default;
