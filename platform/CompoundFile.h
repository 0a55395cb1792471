#pragma once
// Compound files (OLE2 structured storage, the format other tools call a
// compound document) over libgsf: a writer that makes a new file and a reader
// that opens one read-only. A file holds storages (folders) and streams
// (byte sequences), each named; the root is a storage.
//
// Names follow the format's rules, which the writer enforces: 1 to 31 UTF-16
// code units, none of "/", "\", ":" or "!", and unique within their storage
// ignoring case. A name that breaks them is refused, never cut or merged.
//
// Writing. TcCompoundWriter::Create writes to a temporary file beside the
// target; Commit completes the file and renames it over the target, so the
// target is either the old file or a complete new one. A writer destroyed
// without Commit removes its temporary file and leaves the target alone; the
// file of a writer that was killed is removed by the next Create in its
// folder. The first write that fails (a full disk) fails the stream's write
// and the file: Failure says why, and Commit fails.
// Storages and streams are written one at a time: a stream (a QIODevice,
// random access, so a value written early can be rewritten) must be closed
// before the next element is created, and a storage's elements before the
// storage itself is closed. Handles must not outlive their writer.
//
// Reading. TcCompoundReader::Open refuses a file that is not a compound file,
// or whose header or directory is damaged or cut, with a message. Streams
// open as read-only QIODevices; a read past what the file really holds fails
// instead of giving bytes that are not there. Handles must not outlive their
// reader.
//
// Everything runs on the thread that made the writer or reader.
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>

struct _GsfOutput;
struct _GsfInput;
struct _GsfOutfile;
struct _GsfInfile;

class TcCompoundWriter;

// The format's rules for an element name.
bool IsValidCompoundName(const QString &name);
inline constexpr int MaxCompoundNameLength = 31;

// A storage being written: the writer's root, or one made by CreateStorage.
class TcStorageWriter final
{
public:
  ~TcStorageWriter();
  Q_DISABLE_COPY_MOVE(TcStorageWriter)

  // Null, with *error set, when the name breaks the rules or is taken, or an
  // element of the file is still open.
  std::unique_ptr<TcStorageWriter> CreateStorage(const QString &name, QString *error = nullptr);
  // Open for writing; null as above.
  std::unique_ptr<QIODevice> CreateStream(const QString &name, QString *error = nullptr);
  // Ends the storage; its elements must be closed. The root is closed by
  // TcCompoundWriter::Commit. A storage handle that goes without Close is
  // closed then.
  bool Close(QString *error = nullptr);

private:
  friend class TcCompoundWriter;
  TcStorageWriter(TcCompoundWriter *writer, _GsfOutput *output, bool isRoot);
  bool Admit(const QString &name, QString *error);

  TcCompoundWriter *m_writer;
  _GsfOutput *m_output;
  bool m_isRoot;
  QList<QString> m_names; // upper case
  bool m_closed = false;
};

class TcCompoundWriter final
{
public:
  // Null, with *error set, when the temporary file cannot be made beside
  // path (a folder that does not exist or cannot be written).
  static std::unique_ptr<TcCompoundWriter> Create(const QString &path, QString *error = nullptr);
  ~TcCompoundWriter();
  Q_DISABLE_COPY_MOVE(TcCompoundWriter)

  // The format counts a stream's bytes, and libgsf the file's, in 32 bits:
  // a stream or file that would grow beyond the limit fails its write and
  // the commit, and the target stays as it was. Tests lower the limit.
  static constexpr qint64 FormatSizeLimit = (qint64(1) << 32) - 1;
  static qint64 SizeLimit();
  static void SetSizeLimit(qint64 bytes);

  TcStorageWriter &Root() { return *m_root; }
  const QString &Path() const { return m_path; }
  // Why the file can no longer be completed; empty while every write
  // succeeded.
  const QString &Failure() const { return m_failure; }
  // Removes the temporary files of the folder that writers (of this or
  // another run of the program) left when they were killed: those named as
  // Create names them whose process is gone and whose lock no writer holds.
  // How many were removed.
  static int RemoveStaleTemporaryFiles(const QString &folder);
  // Writes the directory and replaces the target. False, with *error, when
  // anything could not be written; the target is then untouched.
  bool Commit(QString *error = nullptr);

private:
  friend class TcStorageWriter;
  TcCompoundWriter() = default;

  QString m_path;
  QString m_temporary;
  _GsfOutfile *m_outfile = nullptr;
  _GsfOutput *m_sink = nullptr;
  // A handle of the temporary file holding the lock that marks it as in use.
  int m_lock = -1;
  std::unique_ptr<TcStorageWriter> m_root;
  // Open handles: a stream, or storages that are not closed yet.
  int m_openStreams = 0;
  int m_openStorages = 0;
  qint64 m_bytes = 0; // written to every stream
  bool m_committed = false;
  QString m_failure;
};

// A storage being read.
class TcStorageReader final
{
public:
  struct Element
  {
    QString Name;
    bool IsStorage = false;
  };

  ~TcStorageReader();
  Q_DISABLE_COPY_MOVE(TcStorageReader)

  // The storage's elements in the order the file lists them.
  const QList<Element> &Elements() const { return m_elements; }
  // The element of that name: an exact match first, else one that differs
  // only in case (the format's own comparison). Null when there is none or
  // it is of the other kind.
  std::unique_ptr<TcStorageReader> OpenStorage(const QString &name, QString *error = nullptr) const;
  std::unique_ptr<QIODevice> OpenStream(const QString &name, QString *error = nullptr) const;

private:
  friend class TcCompoundReader;
  explicit TcStorageReader(_GsfInfile *infile);
  // The index of the element; -1 when none.
  int Find(const QString &name, bool storage) const;

  _GsfInfile *m_infile;
  QList<Element> m_elements;
};

class TcCompoundReader final
{
public:
  // Why a file did not open.
  enum TeOpenFailure { ofNone, ofUnreadable, ofNotCompound, ofDamaged };

  // Null, with *error set, when the file cannot be read or is not a compound
  // file; *failure tells which: a file that cannot be opened at all, one
  // that is no compound file, or one that begins as one and is damaged or cut.
  static std::unique_ptr<TcCompoundReader> Open(const QString &path, QString *error = nullptr,
                                                TeOpenFailure *failure = nullptr);
  ~TcCompoundReader();
  Q_DISABLE_COPY_MOVE(TcCompoundReader)

  const TcStorageReader &Root() const { return *m_root; }

private:
  TcCompoundReader() = default;
  std::unique_ptr<TcStorageReader> m_root;
};
