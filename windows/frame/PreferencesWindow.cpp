/*
 * Provides a modal dialog that edits a TcPreferenceList across five tab pages: switches as check
 * boxes, colours and fonts as TPreferencePanel swatches, and two numbers as filtered line edits.
 * Each switch and swatch is registered with its preference name while its page is built. FormShow
 * loads them all on the first show, and btnOKClick writes them back before accepting. Cancel
 * rejects and writes nothing. SetPreferences must be called before the dialog is first shown, or
 * nothing is loaded or saved. Install connects all of this to TcPreferenceList's edit hook.
 */
#include "windows/frame/PreferencesWindow.h"

#include "foundation/PreferenceLib.h"
#include "ui/PreferencePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The allowed ranges: field width 20 to 240 and time interval 10 to 1000. At most three digits can
// be typed, so only the interval's up-down can reach 1000.
constexpr int FieldWidthMinimum = 20;
constexpr int FieldWidthMaximum = 240;
constexpr int IntervalMinimum = 10;
constexpr int IntervalMaximum = 1000;
constexpr int MaxTypedDigits = 3;

// Preference names for the two number fields. Their values are read and written as text.
const QString FieldWidthPreference = u"SQL Console Field Width"_s;
const QString IntervalPreference = u"Session Time Interval"_s;

// The edit's number, or fallback when its text is none.
int EditNumber(const QLineEdit *edit, int fallback)
{
  // toInt fails on empty or non-numeric text, so for example an empty edit yields the fallback.
  bool ok = false;
  const int number = edit->text().toInt(&ok);
  return ok ? number : fallback;
}

// The picker buttons' glyphs: a palette of four colours, and a letter.
QPixmap PaintColorGlyph()
{
  // Four 6x6 quadrants in a 12x12 pixmap, with a border drawn on the outer pixels 0 to 11.
  QPixmap glyph(12, 12);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.fillRect(0, 0, 6, 6, QColor(0xD0, 0x30, 0x30));
  painter.fillRect(6, 0, 6, 6, QColor(0x30, 0xA0, 0x30));
  painter.fillRect(0, 6, 6, 6, QColor(0x30, 0x50, 0xD0));
  painter.fillRect(6, 6, 6, 6, QColor(0xE0, 0xC0, 0x20));
  painter.setPen(Qt::darkGray);
  painter.drawRect(0, 0, 11, 11);
  return glyph;
}

// A bold 12-pixel "A" centred in the pixmap. Qt's font matching substitutes another family if this
// one is not installed.
QPixmap PaintFontGlyph()
{
  QPixmap glyph(12, 12);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  QFont font(u"DejaVu Serif"_s);
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, u"A"_s);
  return glyph;
}

} // namespace

// ---------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
  // Two arrow buttons stacked with no margin or gap. They take no focus, so clicking them leaves
  // focus where it was. Auto-repeat keeps calling the handler while a button is held. The handler
  // receives true for the up button, and nothing is called if no handler is set.
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton *button : {m_up, m_down}) {
    button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
    button->setFixedSize(16, 11);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, button] {
      if (m_onClick)
        m_onClick(button == m_up);
    });
  }
}

// ---------------------------------------------------------------- TfrmPreferences

TfrmPreferences::TfrmPreferences(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_colorGlyph(PaintColorGlyph()), m_fontGlyph(PaintFontGlyph())
{
  // FormShow renames the tabs from pgSchemaExplorer through pgQueryBuilder by index, so those tabs
  // must keep this order.
  setWindowTitle(u"Preferences"_s);
  auto *layout = new QVBoxLayout(this);
  // The dialog takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_pages = new QTabWidget(this);
  m_pages->addTab(BuildSchemaExplorerPage(), u"Reverse Engineer"_s);
  m_pages->addTab(BuildSqlConsolePage(), u"SQL Console"_s);
  m_pages->addTab(BuildQueryBuilderPage(), u"Query Builder"_s);
  m_pages->addTab(BuildSessionManagerPage(), u"Session Mgr"_s);
  m_pages->addTab(BuildHighlightingPage(), u"Highlighting"_s);
  layout->addWidget(m_pages);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_btnOK = new QPushButton(u"&OK"_s, this);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(u"&Cancel"_s, this);
  m_btnHelp = new QPushButton(u"&Help"_s, this);
  // Help never gets a handler and stays disabled.
  m_btnHelp->setEnabled(false);
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);
  buttons->addWidget(m_btnHelp);
  layout->addLayout(buttons);
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  // Rejecting leaves the preference list unchanged. QDialog's close button also rejects.
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Registers the box with its preference so FormShow and btnOKClick can load and save it. The
// caller places the box in the page's layout.
QCheckBox *TfrmPreferences::AddSwitch(QWidget *page, const QString &caption,
                                      const TcSwitchPreference &preference)
{
  auto *box = new QCheckBox(caption, page);
  m_switches.append({box, preference});
  return box;
}

// Each row pairs a caption with a preference name. The name also becomes the swatch's tool tip.
// When labels is non-null, the row labels are appended to it so the caller can enable or disable
// them later.
QGroupBox *TfrmPreferences::AddSwatchGroup(QWidget *page, const QString &title, bool fonts,
                                           const QList<std::pair<QString, QString>> &rows,
                                           QList<QLabel *> *labels)
{
  auto *group = new QGroupBox(title, page);
  auto *grid = new QGridLayout(group);
  grid->setVerticalSpacing(4);
  for (const auto &[caption, preference] : rows) {
    const int row = grid->rowCount();
    auto *label = new QLabel(caption, group);
    auto *panel = new TPreferencePanel(group);
    panel->setFixedSize(panel->sizeHint());
    // The panels point at the dialog's own pixmaps, which live as long as the dialog and therefore
    // as long as the panels it owns.
    panel->SetImage(fonts ? &m_fontGlyph : &m_colorGlyph);
    panel->SetMode(fonts ? ectFont : ectColor);
    panel->setToolTip(preference);
    label->setBuddy(panel);
    grid->addWidget(label, row, 0);
    grid->addWidget(panel, row, 1);
    m_swatches.append({panel, preference});
    if (labels)
      labels->append(label);
  }
  grid->setColumnStretch(0, 1);
  return group;
}

QLineEdit *TfrmPreferences::AddNumberEdit(QWidget *page)
{
  // At most three typed characters (eventFilter); the time interval's
  // up-down still writes 1000.
  auto *edit = new QLineEdit(page);
  // Wide enough for five digits plus 12 pixels.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u"00000"_s) + 12);
  edit->installEventFilter(this);
  return edit;
}

QWidget *TfrmPreferences::BuildSchemaExplorerPage()
{
  auto *page = new QWidget(m_pages);
  auto *layout = new QGridLayout(page);
  const struct
  {
    QString caption;
    TcSwitchPreference preference;
  } switches[] = {
      {u"Show Object Name"_s, PrefObjectShowName},
      {u"Show Object Dependencies"_s, PrefObjectShowDependencies},
      {u"Show Graph"_s, PrefShowGraph},
      {u"Wrap Text Display"_s, PrefWrapText},
      {u"Refresh Cache by Default"_s, PrefRefreshSchemaCache},
      {u"Reload Object before Editing"_s, PrefReloadObjectBeforeEdits},
  };
  int index = 0;
  for (const auto &entry : switches) {
    // index % 3 is the row and index / 3 the column, which gives two columns of three. "Refresh
    // Cache by Default", at index 4, lands in row 1, column 1.
    layout->addWidget(AddSwitch(page, entry.caption, entry.preference), index % 3, index / 3);
    ++index;
  }
  layout->addWidget(AddSwatchGroup(page, u" Colors "_s, false,
                                   {{u"Node"_s, u"Graph Node"_s},
                                    {u"Selected Node"_s, u"Selected Graph Node"_s},
                                    {u"Child Node"_s, u"Dependency Graph Node"_s},
                                    {u"Parent Node"_s, u"To Dependency Graph Node"_s},
                                    {u"Background"_s, u"Graph Background Color"_s},
                                    {u"Shadow Node"_s, u"Shadow Graph Node"_s},
                                    {u"Editor Required Field"_s, u"Editor Required Field Color"_s}}),
                    3, 0, Qt::AlignTop);
  layout->addWidget(AddSwatchGroup(page, u" Fonts "_s, true,
                                   {{u"Graph Font"_s, u"Graph Node Font"_s},
                                    {u"Error Font"_s, u"Error Font"_s},
                                    {u"Object Font"_s, u"Object Text Font"_s},
                                    {u"Header Font"_s, u"Object Header Font"_s},
                                    {u"Graph Shadow Font"_s, u"Graph Node Shadow Font"_s}}),
                    3, 1, Qt::AlignTop);
  // The empty stretch row keeps the content at the top of the page.
  layout->setRowStretch(4, 1);
  return page;
}

QWidget *TfrmPreferences::BuildSqlConsolePage()
{
  auto *page = new QWidget(m_pages);
  auto *layout = new QGridLayout(page);
  auto *widthRow = new QHBoxLayout;
  auto *widthLabel = new QLabel(u"Field Display Max Width"_s, page);
  // Starts empty; FormShow fills it from the preferences.
  edtFieldDisplayWidth = AddNumberEdit(page);
  widthLabel->setBuddy(edtFieldDisplayWidth);
  btnudFieldDisplayWidth = new TUpDown(page);
  btnudFieldDisplayWidth->SetOnClick([this](bool up) { btnudFieldDisplayWidthClick(up); });
  // editingFinished fires on Enter or loss of focus, and the handler clamps the value to 20 to
  // 240.
  connect(edtFieldDisplayWidth, &QLineEdit::editingFinished, this, [this] { edtFieldDisplayWidthExit(); });
  widthRow->addWidget(widthLabel);
  widthRow->addWidget(edtFieldDisplayWidth);
  widthRow->addWidget(btnudFieldDisplayWidth);
  widthRow->addStretch(1);
  layout->addLayout(widthRow, 0, 0, 1, 2);
  layout->addWidget(AddSwitch(page, u"Wrap SQL Command Display"_s, PrefSqlConsoleWrapText), 1, 0);
  layout->addWidget(AddSwitch(page, u"Wrap SQL Output Display"_s, PrefSqlConsoleWrapOutput), 2, 0);
  layout->addWidget(AddSwitch(page, u"Auto Commit Statements"_s, PrefTransactionAutoCommit), 1, 1);
  auto *fonts = AddSwatchGroup(
      page, u" Fonts "_s, true,
      {{u"Console"_s, u"SQL Console & SQL Plan Console Font"_s}, {u"Grid"_s, u"SQL Console Grid Font"_s}});
  auto *colors = AddSwatchGroup(page, u" Colors "_s, false,
                                {{u"Background"_s, u"Console Background Color"_s},
                                 {u"Grid Background"_s, u"Grid Background Color"_s},
                                 {u"Grid Sel. Cell"_s, u"Grid Selection Color"_s},
                                 {u"Grid Sel. Line"_s, u"Grid Selected Line Color"_s},
                                 {u"Grid Sel. Column"_s, u"Grid Selected Column Color"_s}});
  layout->addWidget(fonts, 3, 0, Qt::AlignTop);
  layout->addWidget(colors, 3, 1, Qt::AlignTop);
  layout->setRowStretch(4, 1);
  return page;
}

QWidget *TfrmPreferences::BuildQueryBuilderPage()
{
  auto *page = new QWidget(m_pages);
  auto *layout = new QGridLayout(page);
  layout->addWidget(AddSwatchGroup(page, u" Colors "_s, false,
                                   {{u"Grid Background"_s, u"Query Grid Background Color"_s},
                                    {u"Grid Sel. Cell"_s, u"Query Grid Selection Color"_s},
                                    {u"Grid Sel. Line"_s, u"Query Grid Selected Line Color"_s},
                                    {u"Grid Sel. Column"_s, u"Query Grid Selected Column Color"_s}}),
                    0, 0, Qt::AlignTop);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
  return page;
}

QWidget *TfrmPreferences::BuildSessionManagerPage()
{
  auto *page = new QWidget(m_pages);
  auto *layout = new QGridLayout(page);
  auto *intervalRow = new QHBoxLayout;
  m_lblTimeInterval = new QLabel(u"Time Interval"_s, page);
  edtTimeInterval = AddNumberEdit(page);
  // The interval starts at its minimum, and keeps that value if no preference list is set.
  edtTimeInterval->setText(u"10"_s);
  m_lblTimeInterval->setBuddy(edtTimeInterval);
  udTimeInterval = new TUpDown(page);
  udTimeInterval->SetOnClick([this](bool up) { udTimeIntervalClick(up); });
  intervalRow->addWidget(m_lblTimeInterval);
  intervalRow->addWidget(edtTimeInterval);
  intervalRow->addWidget(udTimeInterval);
  intervalRow->addStretch(1);
  btnEnableTimer = AddSwitch(page, u"Enable Periodic Session List Refreshing"_s, PrefSessionEnabledTimer);
  // The clicked signal fires only on user clicks, never on setChecked. That is why FormShow calls
  // btnEnableTimerClick itself after loading the box.
  connect(btnEnableTimer, &QCheckBox::clicked, this, [this] { btnEnableTimerClick(); });
  layout->addWidget(btnEnableTimer, 0, 0, 1, 2);
  layout->addLayout(intervalRow, 1, 0, 1, 2);
  layout->addWidget(
      AddSwatchGroup(page, u" Colors "_s, false, {{u"Background"_s, u"Session Grid Background Color"_s}}), 2,
      0, Qt::AlignTop);
  layout->addWidget(AddSwatchGroup(page, u" Fonts "_s, true, {{u"Grid"_s, u"Session Grid Font"_s}}), 2, 1,
                    Qt::AlignTop);
  layout->setRowStretch(3, 1);
  return page;
}

QWidget *TfrmPreferences::BuildHighlightingPage()
{
  auto *page = new QWidget(m_pages);
  auto *layout = new QGridLayout(page);
  btnEnableHilighting = AddSwitch(page, u"Enable Syntax Highlighting"_s, PrefEnableSyntaxHighlighting);
  connect(btnEnableHilighting, &QCheckBox::clicked, this, [this] { btnEnableHilightingClick(); });
  // The labels are collected so btnEnableHilightingClick can enable and disable them together with
  // the group.
  grpHighlightingColor = AddSwatchGroup(page, u" Colors "_s, false,
                                        {{u"Keyword"_s, u"Syntax Hilighting: Keyword"_s},
                                         {u"Datatype"_s, u"Syntax Hilighting: Datatype"_s},
                                         {u"Function"_s, u"Syntax Hilighting: Function"_s},
                                         {u"String"_s, u"Syntax Hilighting: Mark"_s},
                                         {u"Comment"_s, u"Syntax Hilighting: Comment"_s}},
                                        &m_highlightingLabels);
  layout->addWidget(btnEnableHilighting, 0, 0);
  layout->addWidget(grpHighlightingColor, 1, 0, Qt::AlignTop);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(2, 1);
  return page;
}

void TfrmPreferences::showEvent(QShowEvent *event)
{
  // The values are loaded only on the first show, so hiding and showing the same dialog again
  // keeps unsaved edits.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmPreferences::FormShow()
{
  if (!m_preferences)
    return;
  for (const TsSwitch &entry : std::as_const(m_switches))
    entry.Box->setChecked(m_preferences->GetPrefSwitch(entry.Preference));
  // Loaded as the stored text without a range check. Only edtFieldDisplayWidthExit clamps the
  // width, and the interval is clamped only by its up-down.
  edtFieldDisplayWidth->setText(m_preferences->GetPrefValue(FieldWidthPreference));
  edtTimeInterval->setText(m_preferences->GetPrefValue(IntervalPreference));
  for (const TsSwatch &entry : std::as_const(m_swatches)) {
    if (entry.Panel->Mode() == ectFont)
      entry.Panel->SetFont(m_preferences->GetPrefFont(entry.Preference));
    else
      entry.Panel->SetColor(m_preferences->GetPrefColor(entry.Preference));
  }
  // The dialog always opens on the first page.
  m_pages->setCurrentIndex(pgSchemaExplorer);
  for (int page = pgSchemaExplorer; page <= pgQueryBuilder; ++page)
    m_pages->setTabText(page, ToolKindCaptions[page]);
  // setChecked does not emit clicked, so the enabled states are synced here to match the loaded
  // switches.
  btnEnableTimerClick();
  btnEnableHilightingClick();
}

void TfrmPreferences::btnOKClick()
{
  if (m_preferences) {
    // A width typed and confirmed with the keyboard has not been checked yet.
    edtFieldDisplayWidthExit();
    for (const TsSwitch &entry : std::as_const(m_switches))
      m_preferences->SetPrefSwitch(entry.Preference, entry.Box->isChecked());
    m_preferences->SetPrefValue(FieldWidthPreference, edtFieldDisplayWidth->text());
    // The interval is saved exactly as shown.
    m_preferences->SetPrefValue(IntervalPreference, edtTimeInterval->text());
    for (const TsSwatch &entry : std::as_const(m_swatches)) {
      if (entry.Panel->Mode() == ectFont)
        m_preferences->SetPrefFont(entry.Preference, entry.Panel->Font());
      else
        m_preferences->SetPrefColor(entry.Preference, entry.Panel->Color());
    }
  }
  accept();
}

// Returning true consumes the key. Keys with no text, such as the arrows, and control characters
// below code 32 pass through. A digit is refused once the text, minus any selection it would
// replace, already has three characters. With "240" and its "4" selected, 3 - 1 = 2, so the digit
// is accepted.
bool TfrmPreferences::eventFilter(QObject *watched, QEvent *event)
{
  // The number edits take digits, up to three, and backspace; other typed
  // characters go.
  if (event->type() == QEvent::KeyPress && (watched == edtFieldDisplayWidth || watched == edtTimeInterval)) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto *edit = static_cast<QLineEdit *>(watched);
    const QString text = key->text();
    if (!text.isEmpty() && key->key() != Qt::Key_Backspace) {
      const QChar c = text.front();
      if (c.unicode() >= 32 && !(c >= u'0' && c <= u'9'))
        return true;
      if (c.isDigit() && edit->text().size() - edit->selectedText().size() >= MaxTypedDigits)
        return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmPreferences::btnudFieldDisplayWidthClick(bool up)
{
  // Empty text counts as 240. "240" up gives 241, which the clamp brings back to 240. Empty text
  // down gives 239.
  const int number = EditNumber(edtFieldDisplayWidth, FieldWidthMaximum) + (up ? 1 : -1);
  edtFieldDisplayWidth->setText(QString::number(number));
  edtFieldDisplayWidthExit();
}

// Clamps to 20 to 240 and rewrites the text. "5" becomes "20", and empty text becomes "240".
void TfrmPreferences::edtFieldDisplayWidthExit()
{
  const int number = EditNumber(edtFieldDisplayWidth, FieldWidthMaximum);
  edtFieldDisplayWidth->setText(QString::number(qBound(FieldWidthMinimum, number, FieldWidthMaximum)));
}

void TfrmPreferences::udTimeIntervalClick(bool up)
{
  // Empty text counts as 10. "999" up gives "1000", and "10" down gives 9, which is clamped back
  // to "10".
  const int number = EditNumber(edtTimeInterval, IntervalMinimum);
  edtTimeInterval->setText(QString::number(qBound(IntervalMinimum, number + (up ? 1 : -1), IntervalMaximum)));
}

// Mirrors the switch's state onto the colour group and its row labels.
void TfrmPreferences::btnEnableHilightingClick()
{
  const bool enabled = btnEnableHilighting->isChecked();
  grpHighlightingColor->setEnabled(enabled);
  for (QLabel *label : std::as_const(m_highlightingLabels))
    label->setEnabled(enabled);
}

// The interval's label, edit and up-down are usable only while the timer switch is on.
void TfrmPreferences::btnEnableTimerClick()
{
  const bool enabled = btnEnableTimer->isChecked();
  m_lblTimeInterval->setEnabled(enabled);
  edtTimeInterval->setEnabled(enabled);
  udTimeInterval->setEnabled(enabled);
}

// A linear search by the preference's Name that returns the first match, or nullptr if no switch
// has that name.
QCheckBox *TfrmPreferences::SwitchFor(const QString &preference) const
{
  for (const TsSwitch &entry : m_switches)
    if (QLatin1StringView(entry.Preference.Name) == preference)
      return entry.Box;
  return nullptr;
}

TPreferencePanel *TfrmPreferences::SwatchFor(const QString &preference) const
{
  for (const TsSwatch &entry : m_swatches)
    if (entry.Preference == preference)
      return entry.Panel;
  return nullptr;
}

// The panels are returned in the order they were created: page by page, row by row.
QList<TPreferencePanel *> TfrmPreferences::Swatches() const
{
  QList<TPreferencePanel *> panels;
  for (const TsSwatch &entry : m_swatches)
    panels.append(entry.Panel);
  return panels;
}

// Each edit request opens a new modal dialog on the stack, parented to the active window, or
// top-level if there is none. The dialog edits the given copy in place. The hook returns true only
// when OK was pressed.
void TfrmPreferences::Install()
{
  TcPreferenceList::SetEditHook([](TcPreferenceList &copy) {
    TfrmPreferences window(QApplication::activeWindow());
    window.SetPreferences(&copy);
    return window.exec() == QDialog::Accepted;
  });
}
