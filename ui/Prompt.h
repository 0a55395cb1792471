#pragma once
// Every message box, question, input box and file dialog of the program goes
// through TcPrompt, so that tests can answer them: in test mode nothing is
// shown, each prompt is recorded and takes the next queued reply.
// Texts are always shown as plain text; they often come from a database.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

using namespace Qt::StringLiterals;

class QWidget;

enum class TePromptIcon { None, Information, Warning, Error, Question };
enum class TePromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TePromptAnswer { Ok, Cancel, Yes, No };
enum class TePromptKind { Message, Question, Input, OpenFile, OpenFiles, SaveFile, Directory, Color, Font };

// One prompt as the program asked it (test mode).
struct TsPromptRecord
{
  TePromptKind Kind = TePromptKind::Message;
  QString Caption;
  QString Text; // message or question text; the label of an input box
  TePromptIcon Icon = TePromptIcon::None;
  TePromptButtons Buttons = TePromptButtons::Ok;
  // input default, the start folder/file of a file dialog, the starting
  // colour ("#rrggbb") or font (QFont::toString) of a colour or font dialog
  QString Default;
  QString Filter; // file dialogs
  // False: the queue was empty and the safe reply was used. Message boxes
  // take no reply from the queue and count as answered.
  bool Answered = false;
};

class TcPrompt final
{
public:
  TcPrompt() = delete;

  // The captions the program's message boxes use.
  static inline const QString CaptionInformation = u"Information"_s;
  static inline const QString CaptionError = u"Error"_s;
  static inline const QString CaptionException = u"Exception"_s;
  static inline const QString CaptionSqlError = u"SQL Error"_s;
  static inline const QString CaptionAbort = u"Abort"_s;

  // A message box with an OK button. parent null: the active window.
  static void Message(const QString &text, const QString &caption, TePromptIcon icon,
                      QWidget *parent = nullptr);
  static void Information(const QString &text, TePromptIcon icon = TePromptIcon::Information,
                          QWidget *parent = nullptr);
  static void Error(const QString &text, TePromptIcon icon = TePromptIcon::Error, QWidget *parent = nullptr);
  static void Exception(const QString &text, TePromptIcon icon = TePromptIcon::Error,
                        QWidget *parent = nullptr);
  static void SqlError(const QString &text, QWidget *parent = nullptr); // exclamation icon
  static void Abort(const QString &text, QWidget *parent = nullptr);    // error icon

  // A message box or question ignores keys for this long after it came up,
  // so that keys typed before it appeared cannot answer it.
  static constexpr int TypeAheadGuardMs = 400;

  // A question; Escape/closing the box gives No (Yes/No) or Cancel.
  static TePromptAnswer Ask(const QString &text, const QString &caption, TePromptButtons buttons,
                            TePromptIcon icon = TePromptIcon::Question, QWidget *parent = nullptr);
  static bool AskYesNo(const QString &text, const QString &caption = CaptionInformation,
                       TePromptIcon icon = TePromptIcon::Question, QWidget *parent = nullptr);
  static TePromptAnswer AskYesNoCancel(const QString &text, const QString &caption = CaptionInformation,
                                       TePromptIcon icon = TePromptIcon::Question, QWidget *parent = nullptr);

  // An input box; nullopt when cancelled. password hides the typed text.
  static std::optional<QString> Input(const QString &caption, const QString &label,
                                      const QString &defaultText = {}, bool password = false,
                                      QWidget *parent = nullptr);

  // File dialogs; an empty result when cancelled.
  static QString OpenFileName(const QString &caption, const QString &startPath = {},
                              const QString &filter = {}, QWidget *parent = nullptr);
  static QStringList OpenFileNames(const QString &caption, const QString &startPath = {},
                                   const QString &filter = {}, QWidget *parent = nullptr);
  static QString SaveFileName(const QString &caption, const QString &startPath = {},
                              const QString &filter = {}, QWidget *parent = nullptr);
  // A file to use or to create: an existing or a new name, with no question
  // about overwriting (the caller only opens or makes it).
  static QString FileNameToOpenOrCreate(const QString &caption, const QString &startPath = {},
                                        const QString &filter = {}, QWidget *parent = nullptr);
  static QString DirectoryName(const QString &caption, const QString &startPath = {},
                               QWidget *parent = nullptr);

  // The colour and font dialogs; nullopt when cancelled. With color the font
  // dialog offers the text colour too, starting at *color and leaving the
  // choice there when accepted. In test mode the queued text is the colour's
  // name ("#rrggbb") or QFont::toString, for a font optionally followed by
  // "|#rrggbb"; the record's Default is written the same way.
  static std::optional<QColor> ChooseColor(const QColor &initial, QWidget *parent = nullptr);
  static std::optional<QFont> ChooseFont(const QFont &initial, QWidget *parent = nullptr,
                                         QColor *color = nullptr);

  // --- test mode ---------------------------------------------------------
  static bool TestMode();
  // A reply for the next prompt: an answer for questions and message boxes,
  // a text for input boxes and file dialogs (several names joined by '\n' for
  // OpenFileNames). QueueAnswer(Cancel) cancels an input box or file dialog.
  static void QueueAnswer(TePromptAnswer answer);
  static void QueueText(const QString &text);
  // The next question (or the next message box, when it comes first) is
  // shown as a real box, for the test to answer with keys and clicks; it is
  // recorded as usual.
  static void QueueShowBox();
  static qsizetype PendingReplies();
  static const QList<TsPromptRecord> &Records();
  static void ClearRecords();

private:
  friend class TcPromptTestMode;
  static void SetTestMode(bool on);
};

// Test mode for the lifetime of the object: records and queued replies start
// empty and are dropped at the end. Not nestable.
class TcPromptTestMode final
{
public:
  TcPromptTestMode();
  ~TcPromptTestMode();
  Q_DISABLE_COPY_MOVE(TcPromptTestMode)
};

// The busy cursor for a scope, restored on every path. Hourglass is the
// wait cursor; AppStart the arrow-with-hourglass of work in the background.
class TcBusyCursor final
{
public:
  enum class Kind { Hourglass, AppStart };
  explicit TcBusyCursor(Kind kind = Kind::Hourglass);
  ~TcBusyCursor();
  Q_DISABLE_COPY_MOVE(TcBusyCursor)

  // Back to the previous cursor before the scope ends; the destructor then does nothing.
  void Release();

private:
  bool m_active = false;
};
