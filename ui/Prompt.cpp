/*
 * Implements the application's prompts, each with a real dialog and a test mode kept in one
 * process-wide state. In test mode every prompt is appended to Records and answered from the front
 * of the Replies queue, which QueueAnswer, QueueText and QueueShowBox fill in order; an empty
 * queue gives a cancel or the answer that does not go ahead. Message boxes go through showBox,
 * which swallows keys typed before the box appeared and maps any unlisted result to that same
 * answer. TcPromptTestMode turns test mode on for its lifetime, and TcBusyCursor holds an override
 * cursor until released.
 */
#include "ui/Prompt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>

namespace {

// One queued test reply: an Answer for Ask, a Text for dialogs that return one when HasText is
// set, or ShowBox to let a box appear for real.
struct TsReply
{
  TePromptAnswer Answer = TePromptAnswer::Ok;
  QString Text;
  bool HasText = false;
  bool ShowBox = false;
};

struct TsTestState
{
  bool On = false;
  std::deque<TsReply> Replies;
  QList<TsPromptRecord> Records;
};

TsTestState &testState()
{
  static TsTestState state;
  return state;
}

QWidget *parentOr(QWidget *parent)
{
  // A null parent falls back to the active window, which may itself be null when no window of the
  // application is active.
  return parent ? parent : QApplication::activeWindow();
}

// Records the prompt and takes the next reply; nullopt when none is queued.
// A message box needs none and leaves the queue to the prompts that do,
// unless it is to be shown as a real box.
std::optional<TsReply> recordPrompt(TsPromptRecord record)
{
  TsTestState &state = testState();
  std::optional<TsReply> reply;
  if (record.Kind == TePromptKind::Message) {
    reply = TsReply{};
    // With the queue holding only QueueAnswer(Yes), a Message records Answered true but leaves Yes
    // for the next Ask; with QueueShowBox at the front it takes that entry.
    if (!state.Replies.empty() && state.Replies.front().ShowBox) {
      reply = state.Replies.front();
      state.Replies.pop_front();
    }
  } else if (!state.Replies.empty()) {
    reply = state.Replies.front();
    state.Replies.pop_front();
  }
  // Tells a test whether the prompt consumed a reply; for a message it is always true.
  record.Answered = reply.has_value();
  state.Records.append(record);
  return reply;
}

QMessageBox::Icon boxIcon(TePromptIcon icon)
{
  switch (icon) {
  case TePromptIcon::Information:
    return QMessageBox::Information;
  case TePromptIcon::Warning:
    return QMessageBox::Warning;
  case TePromptIcon::Error:
    return QMessageBox::Critical;
  case TePromptIcon::Question:
    return QMessageBox::Question;
  case TePromptIcon::None:
    break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(TePromptButtons buttons)
{
  switch (buttons) {
  case TePromptButtons::Ok:
    return QMessageBox::Ok;
  case TePromptButtons::OkCancel:
    return QMessageBox::Ok | QMessageBox::Cancel;
  case TePromptButtons::YesNo:
    return QMessageBox::Yes | QMessageBox::No;
  case TePromptButtons::YesNoCancel:
    return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// The answer when the box is closed without a button, and in test mode when
// no reply was queued: never the one that goes ahead.
TePromptAnswer safeAnswer(TePromptButtons buttons)
{
  // OkCancel and YesNoCancel fall through to Cancel, YesNo gives No, and a plain Ok box can only
  // answer Ok.
  switch (buttons) {
  case TePromptButtons::Ok:
    return TePromptAnswer::Ok;
  case TePromptButtons::YesNo:
    return TePromptAnswer::No;
  case TePromptButtons::OkCancel:
  case TePromptButtons::YesNoCancel:
    break;
  }
  return TePromptAnswer::Cancel;
}

// Whether a queued answer is one the box could give; Yes queued for an OkCancel box is rejected,
// and Ask then returns safeAnswer instead.
bool allowed(TePromptButtons buttons, TePromptAnswer answer)
{
  switch (buttons) {
  case TePromptButtons::Ok:
    return answer == TePromptAnswer::Ok;
  case TePromptButtons::OkCancel:
    return answer == TePromptAnswer::Ok || answer == TePromptAnswer::Cancel;
  case TePromptButtons::YesNo:
    return answer == TePromptAnswer::Yes || answer == TePromptAnswer::No;
  case TePromptButtons::YesNoCancel:
    // Yes, No or Cancel; Ok is the only answer this box lacks.
    return answer != TePromptAnswer::Ok;
  }
  return false;
}

// Keys typed before a box came up (Enter or a letter meant for the editor,
// a key still repeating) must not answer it: the box takes no key until it
// has been on screen for a moment. Mouse clicks are aimed and always count.
class TcTypeAheadGuard final : public QObject
{
public:
  // Filters the whole application, because key events go to the box's buttons and not to the box
  // itself; the destructor removes the filter again.
  explicit TcTypeAheadGuard(QWidget *box) : m_box(box) { qApp->installEventFilter(this); }
  ~TcTypeAheadGuard() override { qApp->removeEventFilter(this); }
  Q_DISABLE_COPY_MOVE(TcTypeAheadGuard)

protected:
  bool eventFilter(QObject *watched, QEvent *event) override
  {
    switch (event->type()) {
    case QEvent::Show:
      // Timing starts when the box itself is shown; until then m_shown is invalid and every key
      // aimed at the box is swallowed.
      if (watched == m_box)
        m_shown.start();
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      break;
    default:
      return false;
    }
    // After TypeAheadGuardMs keys pass; before that, keys for the box or any widget inside it are
    // eaten, while keys for other windows pass.
    if (m_shown.isValid() && m_shown.elapsed() >= TcPrompt::TypeAheadGuardMs)
      return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && (widget == m_box || m_box->isAncestorOf(widget));
  }

private:
  QWidget *m_box;
  QElapsedTimer m_shown;
};

TePromptAnswer showBox(const QString &text, const QString &caption, TePromptButtons buttons,
                       TePromptIcon icon, QWidget *parent)
{
  QMessageBox box(boxIcon(icon), caption, text, boxButtons(buttons), parentOr(parent));
  // Constructed after the box and so destroyed before it, the filter is gone before the widget it
  // compares against.
  const TcTypeAheadGuard guard(&box);
  box.setTextFormat(Qt::PlainText);
  // Escape gives the answer that does not go ahead (No for YesNo, Ok for Ok, Cancel otherwise),
  // matching safeAnswer.
  box.setEscapeButton(box.button(buttons == TePromptButtons::YesNo ? QMessageBox::No
                                 : buttons == TePromptButtons::Ok  ? QMessageBox::Ok
                                                                   : QMessageBox::Cancel));
  switch (box.exec()) {
  case QMessageBox::Ok:
    return TePromptAnswer::Ok;
  case QMessageBox::Yes:
    return TePromptAnswer::Yes;
  case QMessageBox::No:
    return TePromptAnswer::No;
  case QMessageBox::Cancel:
    return TePromptAnswer::Cancel;
  // Any result not among the four buttons falls back to safeAnswer.
  default:
    return safeAnswer(buttons);
  }
}

// Test mode: the queued text for a dialog that returns one; nullopt for a
// cancel or when nothing was queued.
std::optional<QString> recordedText(TsPromptRecord record)
{
  const std::optional<TsReply> reply = recordPrompt(std::move(record));
  // A queued answer without text, such as QueueAnswer(Ok), counts as a cancel here.
  if (!reply || !reply->HasText)
    return std::nullopt;
  return reply->Text;
}

// Test mode: what a file or folder dialog of that kind answers; empty for a
// cancel.
QString recordedFileAnswer(TePromptKind kind, const QString &caption, const QString &startPath,
                           const QString &filter)
{
  return recordedText(
             {kind, caption, {}, TePromptIcon::None, TePromptButtons::OkCancel, startPath, filter, false})
      .value_or(QString());
}

} // namespace

void TcPrompt::Message(const QString &text, const QString &caption, TePromptIcon icon, QWidget *parent)
{
  if (TestMode()) {
    const std::optional<TsReply> reply =
        recordPrompt({TePromptKind::Message, caption, text, icon, TePromptButtons::Ok, {}, {}, false});
    // A message takes only a ShowBox entry from the queue, so the box is shown for real and its
    // answer is discarded.
    if (reply && reply->ShowBox)
      showBox(text, caption, TePromptButtons::Ok, icon, parent);
    return;
  }
  showBox(text, caption, TePromptButtons::Ok, icon, parent);
}

void TcPrompt::Information(const QString &text, TePromptIcon icon, QWidget *parent)
{
  Message(text, CaptionInformation, icon, parent);
}

void TcPrompt::Error(const QString &text, TePromptIcon icon, QWidget *parent)
{
  Message(text, CaptionError, icon, parent);
}

void TcPrompt::Exception(const QString &text, TePromptIcon icon, QWidget *parent)
{
  Message(text, CaptionException, icon, parent);
}

void TcPrompt::SqlError(const QString &text, QWidget *parent)
{
  Message(text, CaptionSqlError, TePromptIcon::Warning, parent);
}

void TcPrompt::Abort(const QString &text, QWidget *parent)
{
  Message(text, CaptionAbort, TePromptIcon::Error, parent);
}

TePromptAnswer TcPrompt::Ask(const QString &text, const QString &caption, TePromptButtons buttons,
                             TePromptIcon icon, QWidget *parent)
{
  if (TestMode()) {
    const std::optional<TsReply> reply =
        recordPrompt({TePromptKind::Question, caption, text, icon, buttons, {}, {}, false});
    // A ShowBox entry hands the question to a real box, whose button then decides.
    if (reply && reply->ShowBox)
      return showBox(text, caption, buttons, icon, parent);
    // A missing reply, a text reply or an answer the buttons do not allow all give safeAnswer;
    // QueueAnswer(Ok) before a YesNo question returns No.
    if (!reply || reply->HasText || !allowed(buttons, reply->Answer))
      return safeAnswer(buttons);
    return reply->Answer;
  }
  return showBox(text, caption, buttons, icon, parent);
}

bool TcPrompt::AskYesNo(const QString &text, const QString &caption, TePromptIcon icon, QWidget *parent)
{
  // Any answer but Yes gives false.
  return Ask(text, caption, TePromptButtons::YesNo, icon, parent) == TePromptAnswer::Yes;
}

TePromptAnswer TcPrompt::AskYesNoCancel(const QString &text, const QString &caption, TePromptIcon icon,
                                        QWidget *parent)
{
  return Ask(text, caption, TePromptButtons::YesNoCancel, icon, parent);
}

std::optional<QString> TcPrompt::Input(const QString &caption, const QString &label,
                                       const QString &defaultText, bool password, QWidget *parent)
{
  if (TestMode())
    return recordedText({TePromptKind::Input,
                         caption,
                         label,
                         TePromptIcon::None,
                         TePromptButtons::OkCancel,
                         defaultText,
                         {},
                         false});

  // Our own small dialog: QInputDialog's label would auto-detect rich text.
  QDialog dialog(parentOr(parent));
  dialog.setWindowTitle(caption);
  auto *layout = new QVBoxLayout(&dialog);
  auto *prompt = new QLabel(label, &dialog);
  prompt->setTextFormat(Qt::PlainText);
  auto *edit = new QLineEdit(defaultText, &dialog);
  if (password)
    edit->setEchoMode(QLineEdit::Password);
  prompt->setBuddy(edit);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(prompt);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  // The default text is selected, so typing replaces it.
  edit->selectAll();
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  // An accepted empty edit returns an empty string, distinct from nullopt for Cancel.
  return edit->text();
}

QString TcPrompt::OpenFileName(const QString &caption, const QString &startPath, const QString &filter,
                               QWidget *parent)
{
  if (TestMode())
    return recordedFileAnswer(TePromptKind::OpenFile, caption, startPath, filter);
  return QFileDialog::getOpenFileName(parentOr(parent), caption, startPath, filter);
}

QStringList TcPrompt::OpenFileNames(const QString &caption, const QString &startPath, const QString &filter,
                                    QWidget *parent)
{
  if (TestMode()) {
    const QString text = recordedFileAnswer(TePromptKind::OpenFiles, caption, startPath, filter);
    // Test mode takes several names as one text with a line break between them, and an empty text
    // means cancel; "a.sql\nb.sql" gives two names.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }
  return QFileDialog::getOpenFileNames(parentOr(parent), caption, startPath, filter);
}

QString TcPrompt::SaveFileName(const QString &caption, const QString &startPath, const QString &filter,
                               QWidget *parent)
{
  if (TestMode())
    return recordedFileAnswer(TePromptKind::SaveFile, caption, startPath, filter);
  return QFileDialog::getSaveFileName(parentOr(parent), caption, startPath, filter);
}

QString TcPrompt::FileNameToOpenOrCreate(const QString &caption, const QString &startPath,
                                         const QString &filter, QWidget *parent)
{
  // Recorded as SaveFile, so tests tell it from SaveFileName only by caption, path or filter, not
  // by kind.
  if (TestMode())
    return recordedFileAnswer(TePromptKind::SaveFile, caption, startPath, filter);
  // With DontConfirmOverwrite, choosing an existing file raises no overwrite question.
  return QFileDialog::getSaveFileName(parentOr(parent), caption, startPath, filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

QString TcPrompt::DirectoryName(const QString &caption, const QString &startPath, QWidget *parent)
{
  if (TestMode())
    return recordedFileAnswer(TePromptKind::Directory, caption, startPath, {});
  return QFileDialog::getExistingDirectory(parentOr(parent), caption, startPath);
}

std::optional<QColor> TcPrompt::ChooseColor(const QColor &initial, QWidget *parent)
{
  if (TestMode()) {
    // The initial colour is recorded as its #rrggbb name; the queued text is parsed by
    // QColor::fromString, and an unparsable one counts as a cancel.
    const std::optional<QString> text = recordedText({TePromptKind::Color,
                                                      {},
                                                      {},
                                                      TePromptIcon::None,
                                                      TePromptButtons::OkCancel,
                                                      initial.name(),
                                                      {},
                                                      false});
    if (!text)
      return std::nullopt;
    const QColor chosen = QColor::fromString(*text);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
  }
  // getColor returns an invalid colour on cancel, which maps to nullopt.
  const QColor chosen = QColorDialog::getColor(initial, parentOr(parent));
  return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

std::optional<QFont> TcPrompt::ChooseFont(const QFont &initial, QWidget *parent, QColor *color)
{
  if (TestMode()) {
    // With a colour pointer the record holds the font string and the colour name joined by a bar,
    // as in "font|#ff0000", and a queued reply uses the same form.
    const std::optional<QString> text =
        recordedText({TePromptKind::Font,
                      {},
                      {},
                      TePromptIcon::None,
                      TePromptButtons::OkCancel,
                      color ? initial.toString() + u'|' + color->name() : initial.toString(),
                      {},
                      false});
    if (!text)
      return std::nullopt;
    // Split at the last bar; a colour part that does not parse, or one given without a colour
    // pointer, turns the whole reply into a cancel.
    const qsizetype bar = text->lastIndexOf(u'|');
    QFont chosen;
    if (!chosen.fromString(bar < 0 ? *text : text->left(bar)))
      return std::nullopt;
    if (bar >= 0) {
      const QColor chosenColor = QColor::fromString(text->mid(bar + 1));
      if (!chosenColor.isValid() || !color)
        return std::nullopt;
      *color = chosenColor;
    }
    return chosen;
  }
  QFontDialog dialog(initial, parentOr(parent));
  // Qt's own dialog, which can take a colour button beside OK and Cancel.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  QColor chosenColor = color ? *color : QColor();
  // The colour button is added only when a colour pointer is given and a button box is found in
  // the dialog.
  if (auto *buttons = color ? dialog.findChild<QDialogButtonBox *>() : nullptr) {
    QPushButton *pick = buttons->addButton(u"C&olor..."_s, QDialogButtonBox::ActionRole);
    // The dialog's own sample shows the font; its text takes the colour too.
    auto *sampleText = dialog.findChild<QLineEdit *>(u"qt_fontDialog_sampleEdit"_s);
    // Captures chosenColor by reference, so each call paints the current choice after the picker
    // below updates it.
    const auto showColor = [pick, sampleText, &chosenColor] {
      QPixmap swatch(16, 16);
      swatch.fill(chosenColor);
      pick->setIcon(QIcon(swatch));
      if (sampleText && chosenColor.isValid()) {
        QPalette colors = sampleText->palette();
        colors.setColor(QPalette::Text, chosenColor);
        sampleText->setPalette(colors);
      }
    };
    showColor();
    QObject::connect(pick, &QPushButton::clicked, &dialog, [&dialog, &chosenColor, showColor] {
      const QColor picked = QColorDialog::getColor(chosenColor, &dialog);
      if (picked.isValid()) {
        chosenColor = picked;
        showColor();
      }
    });
  }
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  // The colour is written back only on OK, so a cancel leaves the caller's colour as it was.
  if (color)
    *color = chosenColor;
  return dialog.selectedFont();
}

bool TcPrompt::TestMode()
{
  return testState().On;
}

void TcPrompt::SetTestMode(bool on)
{
  TsTestState &state = testState();
  state.On = on;
  // Switching either way empties the queue and the records, so replies left by one test never
  // answer the next.
  state.Replies.clear();
  state.Records.clear();
}

void TcPrompt::QueueAnswer(TePromptAnswer answer)
{
  testState().Replies.push_back({answer, {}, false});
}

void TcPrompt::QueueText(const QString &text)
{
  testState().Replies.push_back({TePromptAnswer::Ok, text, true});
}

void TcPrompt::QueueShowBox()
{
  // Its Cancel answer is not used: Ask and Message hand a ShowBox entry to a real box.
  testState().Replies.push_back({TePromptAnswer::Cancel, {}, false, true});
}

qsizetype TcPrompt::PendingReplies()
{
  return static_cast<qsizetype>(testState().Replies.size());
}

const QList<TsPromptRecord> &TcPrompt::Records()
{
  return testState().Records;
}

void TcPrompt::ClearRecords()
{
  testState().Records.clear();
}

// Scoped switch: test mode is on while the object lives, and the destructor also clears the queue
// and the records.
TcPromptTestMode::TcPromptTestMode()
{
  TcPrompt::SetTestMode(true);
}

TcPromptTestMode::~TcPromptTestMode()
{
  TcPrompt::SetTestMode(false);
}

TcBusyCursor::TcBusyCursor(Kind kind)
{
  // Without a QApplication, as in a QCoreApplication-only process, no cursor is set and Release
  // does nothing.
  if (!qApp || !qobject_cast<QApplication *>(QCoreApplication::instance()))
    return;
  QApplication::setOverrideCursor(kind == Kind::Hourglass ? Qt::WaitCursor : Qt::BusyCursor);
  m_active = true;
}

TcBusyCursor::~TcBusyCursor()
{
  Release();
}

// m_active makes a second call, or the destructor after an explicit Release, restore the cursor
// only once, keeping Qt's override cursor stack balanced.
void TcBusyCursor::Release()
{
  if (!m_active)
    return;
  m_active = false;
  QApplication::restoreOverrideCursor();
}
