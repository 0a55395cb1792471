/*
 * Edits a connection profile through a working copy, m_work, and copies that copy back to m_target
 * only when Finish succeeds, so Cancel leaves the profile as it was. In wizard mode the user goes
 * from Step 1 (name, database type, form) to Step 2, whose fields the connection builder builds
 * from the definition document's LOGON feature. Otherwise a single Manual Setup page edits the
 * same values, and the connection string is edited in its own dialog. Every field change reaches
 * OnFieldExit through the builder's change callback, updates m_work and calls SetState.
 * SetProfile, SetConnection and SetWizardMode must be called before the dialog is first shown,
 * because FormShow reads them then.
 */
#include "windows/connections/ConnectionWizard.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "engine/running/ConnectionString.h"
#include "foundation/PreferenceLib.h"
#include "ui/ConnectionBuilderControls.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"
#include "windows/connections/ConnectionStringDialog.h"
#include "windows/connections/ConnectionsDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Pixel layout shared by the builder and the hand-placed controls: captions start at 32 and are
// 136 wide, controls start at 174, so ControlWidth is 480 - 174 - 32 = 274.
constexpr int LabelLeft = 32;
constexpr int LabelWidth = 136;
constexpr int ControlLeft = 174;
constexpr int Gap = 12;
constexpr int StartTop = 24;
constexpr int PageWidth = 480;
constexpr int PageMinimumHeight = 250;
// The controls run to the page's right margin: the designed 160 pixels cut
// off check-box texts and file paths at today's font sizes.
constexpr int ControlWidth = PageWidth - ControlLeft - LabelLeft;

// Indexed by page, as are the two tables below: Step 1 shows Next, Step 2 Finish and Manual Setup
// OK. The static_asserts keep all three the length of PageCount.
const QString NextButtonCaptions[] = {u"&Next"_s, u"&Finish"_s, u"&OK"_s};
const QString WizardHeaderTexts[] = {
    u"Select a connection name, a database type and a default form."_s,
    u"Select database-specific connection profile properties."_s,
    u"Enter connection name, database type, default form, login prompt and connection string profile "
    u"parameters."_s,
};
// Per-page image index handed to the workspace's GetHeaderImage in SetHeader.
constexpr int WizardHeaderImages[] = {1, 2, 0};
static_assert(std::size(NextButtonCaptions) == TfrmConnectionWizard::PageCount);
static_assert(std::size(WizardHeaderTexts) == TfrmConnectionWizard::PageCount);
static_assert(std::size(WizardHeaderImages) == TfrmConnectionWizard::PageCount);

const QString NameDescription =
    u"Create a name for this database connection, such as 'Sales Database Connection' or 'My Favorite "
    u"Connection'."_s;
const QString TypeDescription = u"Identify the type of database you want to connect to. "_s;
const QString ToolDescription = u"Select the Tabulex form that will be initially displayed."_s;

// The role of a database-type entry's definition path; the text is its RDBMS.
constexpr int PathRole = Qt::UserRole + 1;

// Null for no connection. Otherwise the connection's owner when that is a form set, else its
// FormSet() when that is one, else null.
TcFormSet *WorkspaceOf(const TcConnection *connection)
{
  if (!connection)
    return nullptr;
  if (auto *owner = dynamic_cast<TcFormSet *>(connection->Owner()))
    return owner;
  return dynamic_cast<TcFormSet *>(connection->FormSet());
}

const QString RequiredTip = u"Required"_s;

// A null node is never required, and the attribute must equal BooleanNames[1] ignoring case.
bool IsRequired(const TcMetaData *node)
{
  return node && node->GetAttributeValue(u"required"_s).compare(BooleanNames[1], Qt::CaseInsensitive) == 0;
}

// A field's caption as the user reads it: no access key, no colon.
QString FieldCaption(const TcMetaData *node)
{
  // Falls back to the node's name when there is no caption; "&Database File:" becomes "Database
  // File".
  QString caption = node->GetAttributeValue(u"CAPTION"_s);
  if (caption.isEmpty())
    caption = node->Name();
  caption.remove(u'&');
  if (caption.endsWith(u':'))
    caption.chop(1);
  return caption.trimmed();
}

} // namespace

// The builder reports each field change to OnFieldExit, lays out with the constants above and
// edits m_work from the start, never the target profile. SetFixedSize lets the current page's size
// decide the dialog's size.
TfrmConnectionWizard::TfrmConnectionWizard(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_definition(std::make_unique<TcMetaData>()), m_work(std::make_unique<TcPreference>()),
      m_builder(std::make_unique<TcConnectionBuilder>())
{
  setWindowTitle(u"Connection Wizard"_s);
  m_builder->SetOnChange([this](TcParameterControl *sender) { OnFieldExit(sender); });
  m_builder->SetLayout(LabelLeft, LabelWidth, ControlLeft, ControlWidth, Gap, StartTop);
  m_builder->SetProfile(m_work.get());

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  BuildHeader(layout);
  BuildPages(layout);
  BuildButtons(layout);
}

// The builder goes first: it forgets its controls while they still exist.
TfrmConnectionWizard::~TfrmConnectionWizard()
{
  m_builder.reset();
}

void TfrmConnectionWizard::BuildHeader(QVBoxLayout *layout)
{
  // Keeps the header's image and text so SetHeader can change them for each page.
  const TsDialogHeader header = AddDialogHeader(this, layout, u"Manage a Database Connection Profile"_s, {});
  m_headerImage = header.Image;
  m_headerText = header.Text;
}

void TfrmConnectionWizard::BuildPages(QVBoxLayout *layout)
{
  // One stacked page per page value, each with a TParameterPage host that the builder places
  // controls on. Page() looks pages up by stack index, so the page values must run from 0 in this
  // order.
  m_pages = new QStackedWidget(this);
  const QString names[] = {u"Step 1"_s, u"Step 2"_s, u"Manual Setup"_s};
  for (int page = pgStep1; page < PageCount; ++page) {
    auto *widget = new QWidget(m_pages);
    widget->setObjectName(names[page]);
    widget->setMinimumSize(PageWidth, PageMinimumHeight);
    m_pages->addWidget(widget);
    m_hosts[page] = std::make_unique<TParameterPage>(widget, nullptr);
  }
  layout->addWidget(m_pages, 1);

  QWidget *step1 = Page(pgStep1);
  // Step 1 controls are created empty here; PlaceStep1 positions them and gives them their texts
  // on first show.
  m_lblNameDescription = new TParameterLabel(epaDescription, step1);
  m_lblTypeDescription = new TParameterLabel(epaDescription, step1);
  m_lblToolDescription = new TParameterLabel(epaDescription, step1);
  m_lblName = new TParameterLabel(epaCaption, step1);
  m_lblType = new TParameterLabel(epaCaption, step1);
  m_lblTool = new TParameterLabel(epaCaption, step1);
  m_edtName = new TParameterEdit(epaEdit, step1);
  m_cboType = new TParameterComboBox(step1, true);
  m_cboTool = new TParameterComboBox(step1, true);

  // Step 2's fields come from the builder in tsParametersShow; only its Test button is made here,
  // and it is positioned below those fields later.
  m_btnTestStep2 = new QPushButton(u"&Test Connection"_s, Page(pgStep2));
  connect(m_btnTestStep2, &QPushButton::clicked, this, [this] { btnTestConnectionClick(); });

  QWidget *manual = Page(pgManual);
  m_lblNameManual = new TParameterLabel(epaCaption, manual);
  m_lblTypeManual = new TParameterLabel(epaCaption, manual);
  m_lblToolManual = new TParameterLabel(epaCaption, manual);
  m_lblLoginPrompt = new TParameterLabel(epaCaption, manual);
  m_lblConnectionString = new TParameterLabel(epaCaption, manual);
  m_edtNameManual = new TParameterEdit(epaEdit, manual);
  m_cboTypeManual = new TParameterComboBox(manual, true);
  m_cboToolManual = new TParameterComboBox(manual, true);
  m_chkLoginPrompt = new TParameterCheckBox(manual);
  m_btnConnectionString = new TParameterButton(manual);
  m_btnTestManual = new QPushButton(u"&Test Connection"_s, manual);
  m_mmoConnectionString = new TParameterMemo(manual);
  // Read-only: the string changes only through the connection-string dialog, and
  // ShowConnectionString shows it with passwords masked.
  m_mmoConnectionString->setReadOnly(true);
  m_mmoConnectionString->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(m_btnConnectionString, &QPushButton::clicked, this, [this] { btnConnectionString2Click(); });
  connect(m_btnTestManual, &QPushButton::clicked, this, [this] { btnTestConnectionClick(); });
}

void TfrmConnectionWizard::BuildButtons(QVBoxLayout *layout)
{
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  auto *row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  // Plain text, because the list can hold captions taken from a definition document.
  m_lblMissing = new QLabel(this);
  m_lblMissing->setObjectName(u"lblMissing"_s);
  m_lblMissing->setTextFormat(Qt::PlainText);
  m_lblMissing->setWordWrap(true);
  m_lblMissing->setContentsMargins(8, 0, 8, 0);
  m_lblMissing->hide();
  // A line of its own: beside the buttons a list of names wraps word by word.
  layout->addWidget(m_lblMissing);
  row->addStretch(1);
  m_btnPrevious = new QPushButton(u"&Previous"_s, this);
  m_btnPrevious->setEnabled(false);
  // Next is the default button but stays disabled until SetState finds the page valid; Help is
  // never enabled here.
  m_btnNext = new QPushButton(u"&Next"_s, this);
  m_btnNext->setDefault(true);
  m_btnNext->setEnabled(false);
  m_btnCancel = new QPushButton(u"&Cancel"_s, this);
  m_btnHelp = new QPushButton(u"&Help"_s, this);
  m_btnHelp->setEnabled(false);
  for (QPushButton *button : {m_btnPrevious, m_btnNext, m_btnCancel, m_btnHelp})
    row->addWidget(button);
  layout->addLayout(row);
  connect(m_btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
  connect(m_btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  // Cancel only rejects; m_target is untouched because nothing but Finish assigns to it.
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

QWidget *TfrmConnectionWizard::Page(int page) const
{
  return m_pages->widget(page);
}

int TfrmConnectionWizard::PageIndex() const
{
  return m_pages->currentIndex();
}

QString TfrmConnectionWizard::HeaderText() const
{
  return m_headerText->text();
}

void TfrmConnectionWizard::SetProfile(TcPreference *profile)
{
  // With a null profile m_work stays cleared and Finish later copies nothing back.
  m_target = profile;
  m_work->Clear();
  if (profile)
    m_work->Assign(profile);
  // The definition path the profile started with; tsParametersShow keeps the profile's own
  // connection string only for this path.
  m_originalDefinition = m_work->MetaFile();
  m_builder->SetProfile(m_work.get());
}

TcCollection *TfrmConnectionWizard::DefinitionList()
{
  // Prefers the connection's own definition list; otherwise loads one list on first use and reuses
  // it for the dialog's lifetime.
  if (m_connection && m_connection->XMLList())
    return m_connection->XMLList();
  if (!m_ownList) {
    m_ownList = std::make_unique<TcCollection>();
    LoadRdbmsDefinitions(m_ownList.get());
  }
  return m_ownList.get();
}

void TfrmConnectionWizard::showEvent(QShowEvent *event)
{
  // FormShow runs only on the first show, so hiding and showing again keeps what the user entered.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmConnectionWizard::FormShow()
{
  m_builder->SetAutoBuild(m_wizardMode);
  // A definition file that no longer exists clears the database type and marks the definition as
  // changed, so the user must choose the type again.
  if (!QFileInfo(m_work->MetaFile()).isFile())
    SetDefinitionPath({});
  FillTypeLists();
  const TcFormSet *workspace = WorkspaceOf(m_connection);
  const QList<QPixmap> *images = workspace ? workspace->ImageList() : nullptr;
  if (m_wizardMode) {
    SetHeader(pgStep1);
    m_pages->setCurrentIndex(pgStep1);
    PlaceStep1();
    FillToolComboBox(m_cboTool, nullptr, m_work->DefaultForm(), images);
    MarkRequired(pgStep1);
    ArrangeFocus(pgStep1, false);
    m_edtName->setFocus();
  } else {
    m_btnPrevious->hide();
    SetHeader(pgManual);
    m_pages->setCurrentIndex(pgManual);
    PlaceManual();
    FillToolComboBox(m_cboToolManual, nullptr, m_work->DefaultForm(), images);
    m_chkLoginPrompt->SetChecked(m_work->GetLoginPrompt());
    ShowConnectionString();
    MarkRequired(pgManual);
    ArrangeFocus(pgManual, false);
    m_edtNameManual->setFocus();
  }
  SetState();
}

void TfrmConnectionWizard::FillTypeLists()
{
  // Both lists are filled in the same pass, so a filled m_cboType means m_cboTypeManual is filled
  // too.
  if (m_cboType->count() > 0)
    return;
  for (TParameterComboBox *list : {m_cboType, m_cboTypeManual}) {
    for (TcBag *item : DefinitionList()->Items()) {
      const auto *entry = dynamic_cast<const TcObject *>(item);
      if (!entry)
        continue;
      // The shown text is the entry's value; its name, the definition path, goes into PathRole and
      // the tooltip, and OnFieldExit reads the path back from PathRole.
      list->addItem(entry->GetValue());
      list->setItemData(list->count() - 1, entry->Name(), PathRole);
      list->setItemData(list->count() - 1, entry->Name(), Qt::ToolTipRole);
      if (!m_work->MetaFile().isEmpty() &&
          entry->Name().compare(m_work->MetaFile(), Qt::CaseInsensitive) == 0)
        list->setCurrentIndex(list->count() - 1);
    }
    // With no definition yet, neither list has a selection, so Database Type counts as missing
    // until one is picked.
    if (m_work->MetaFile().isEmpty())
      list->setCurrentIndex(-1);
  }
}

void TfrmConnectionWizard::PlaceStep1()
{
  TParameterPage &host = *m_hosts[pgStep1];
  TcConnectionBuilder &builder = *m_builder;
  int top = StartTop;
  // Each row places the control first and then its caption at the control's top, given the space
  // the control took (top - controlTop). A control placed at 100 that returns 124 gets a caption
  // placed at 100 with 24.
  top =
      builder.PlaceControl(epaDescription, NameDescription, {}, nullptr, m_lblNameDescription, host, 0, top);
  int controlTop = top;
  top = builder.PlaceControl(epaEdit, {}, m_work->Name(), nullptr, m_edtName, host, 0, top);
  builder.PlaceControl(epaCaption, u"Name:"_s, {}, nullptr, m_lblName, host, top - controlTop, controlTop);
  top += Gap;
  top =
      builder.PlaceControl(epaDescription, TypeDescription, {}, nullptr, m_lblTypeDescription, host, 0, top);
  controlTop = top;
  top = builder.PlaceControl(epaComboBox, {}, {}, nullptr, m_cboType, host, 0, top);
  builder.PlaceControl(epaCaption, u"Database Type:"_s, {}, nullptr, m_lblType, host, top - controlTop,
                       controlTop);
  top += Gap;
  top =
      builder.PlaceControl(epaDescription, ToolDescription, {}, nullptr, m_lblToolDescription, host, 0, top);
  controlTop = top;
  top = builder.PlaceControl(epaComboBox, {}, {}, nullptr, m_cboTool, host, 0, top);
  builder.PlaceControl(epaCaption, u"Form:"_s, {}, nullptr, m_lblTool, host, top - controlTop, controlTop);
  // The page grows past its 250-pixel minimum when the rows and a final gap need more.
  Page(pgStep1)->setMinimumHeight(qMax(PageMinimumHeight, top + Gap));
}

void TfrmConnectionWizard::PlaceManual()
{
  TParameterPage &host = *m_hosts[pgManual];
  TcConnectionBuilder &builder = *m_builder;
  int top = StartTop;
  // Captures top by reference, so each call places one caption and control row below the previous
  // one and adds a gap.
  const auto row = [&](TeParameterKind kind, const QString &caption, const QString &text,
                       const QString &value, TcParameterControl *control, TParameterLabel *label) {
    const int controlTop = top;
    top = builder.PlaceControl(kind, text, value, nullptr, control, host, 0, top);
    builder.PlaceControl(epaCaption, caption, {}, nullptr, label, host, top - controlTop, controlTop);
    top += Gap;
  };
  row(epaEdit, u"Name:"_s, {}, m_work->Name(), m_edtNameManual, m_lblNameManual);
  row(epaComboBox, u"Database Type:"_s, {}, {}, m_cboTypeManual, m_lblTypeManual);
  row(epaComboBox, u"Form:"_s, {}, {}, m_cboToolManual, m_lblToolManual);
  row(epaCheckBox, u"Login Prompt:"_s, u"&Present a login prompt"_s, {}, m_chkLoginPrompt, m_lblLoginPrompt);
  row(epaButton, u"Connection String:"_s, u"Create/&Edit Connection String"_s, {}, m_btnConnectionString,
      m_lblConnectionString);
  // The button as wide as its caption, not the whole column.
  const QRect button = m_btnConnectionString->geometry();
  // Shrinks the button to at most its size hint plus 16 pixels, never wider than the column the
  // builder gave it.
  m_btnConnectionString->setGeometry(button.left(), button.top(),
                                     qMin(button.width(), m_btnConnectionString->sizeHint().width() + 16),
                                     button.height());
  // Half a gap below the button, and Test Connection under it at the right.
  top -= Gap / 2;
  top = builder.PlaceControl(epaMemo, {}, {}, nullptr, m_mmoConnectionString, host, 0, top);
  const QSize test(qMax(m_btnTestManual->sizeHint().width(), 120), m_btnTestManual->sizeHint().height());
  top += Gap / 2;
  // Right-aligned to the control column's edge at 174 + 274 = 448, and at least 120 pixels wide.
  m_btnTestManual->setGeometry(ControlLeft + ControlWidth - test.width(), top, test.width(), test.height());
  top += test.height();
  Page(pgManual)->setMinimumHeight(qMax(PageMinimumHeight, top + Gap));
}

void TfrmConnectionWizard::ShowConnectionString()
{
  // The mask is only for display; m_work keeps the real string.
  m_mmoConnectionString->SetText(MaskPasswords(m_work->ConnectionString()));
}

// Routes a change from a known control into m_work. A list with no selection (index -1) changes
// nothing, and other senders only refresh the state.
void TfrmConnectionWizard::OnFieldExit(TcParameterControl *sender)
{
  if (sender == m_edtName || sender == m_edtNameManual) {
    m_work->SetName(sender->Text());
  } else if (sender == m_cboTool || sender == m_cboToolManual) {
    auto *list = static_cast<TParameterComboBox *>(sender);
    if (list->currentIndex() >= 0)
      m_work->SetDefaultForm(TeToolKind(list->currentData().toInt()));
  } else if (sender == m_chkLoginPrompt) {
    m_work->SetLoginPrompt(m_chkLoginPrompt->isChecked());
  } else if (sender == m_cboType || sender == m_cboTypeManual) {
    auto *list = static_cast<TParameterComboBox *>(sender);
    if (list->currentIndex() >= 0) {
      // A type change also sets the profile's description to the shown text of the chosen entry.
      SetDefinitionPath(list->currentData(PathRole).toString());
      m_work->SetDescription(list->currentText());
    }
  }
  SetState();
}

void TfrmConnectionWizard::SetDefinitionPath(const QString &path)
{
  // The flag is sticky: an empty or different path sets it, and choosing the same path again does
  // not clear an earlier change. Only tsParametersShow clears it, after a successful rebuild.
  m_definitionChanged = m_definitionChanged || path.isEmpty() || path != m_work->MetaFile();
  m_work->SetMetaFile(path);
}

QString TfrmConnectionWizard::GetDefinitionPath() const
{
  return m_work->MetaFile();
}

// Lists what IsPageValid checks, as captions for the footer, e.g. "Required: Name, Form". The Form
// list checked is the one on the current page.
QStringList TfrmConnectionWizard::MissingFields() const
{
  const int page = PageIndex();
  QStringList missing;
  if (m_work->Name().trimmed().isEmpty())
    missing << u"Name"_s;
  if (m_work->MetaFile().isEmpty())
    missing << u"Database Type"_s;
  if ((page == pgManual ? m_cboToolManual : m_cboTool)->currentIndex() < 0)
    missing << u"Form"_s;
  if (page == pgStep2) {
    // On Step 2 only enabled, required, empty input controls count: edits, passwords, lists, files
    // and folders.
    for (const TcParameterControl *control : m_builder->Controls()) {
      const TcMetaData *node = control->Node();
      const TeParameterKind kind = control->ParameterKind();
      const bool input = kind == epaEdit || kind == epaPassword || kind == epaComboBox || kind == epaFile ||
                         kind == epaFolder;
      if (input && IsRequired(node) && control->Enabled() && control->Text().isEmpty())
        missing << FieldCaption(node);
    }
  }
  if (page == pgManual && m_work->ConnectionString().isEmpty())
    missing << u"Connection String"_s;
  return missing;
}

// Step 2 marks the builder's required controls other than descriptions. Every marked widget gets
// the Required tooltip, and labels also turn bold; marking again changes nothing further.
void TfrmConnectionWizard::MarkRequired(int page)
{
  QList<QWidget *> marked;
  if (page == pgStep1)
    marked = {m_lblName, m_lblType, m_lblTool, m_edtName, m_cboType, m_cboTool};
  else if (page == pgManual)
    marked = {m_lblNameManual, m_lblTypeManual, m_lblToolManual, m_lblConnectionString,
              m_edtNameManual, m_cboTypeManual, m_cboToolManual, m_btnConnectionString};
  else
    for (TcParameterControl *control : m_builder->Controls())
      if (IsRequired(control->Node()) && control->ParameterKind() != epaDescription)
        if (auto *widget = dynamic_cast<QWidget *>(control))
          marked << widget;
  for (QWidget *widget : std::as_const(marked)) {
    widget->setToolTip(RequiredTip);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
      QFont font = label->font();
      font.setBold(true);
      label->setFont(font);
    }
  }
}

void TfrmConnectionWizard::ArrangeFocus(int page, bool focusFirst)
{
  // The page's direct children in the order they stand, each as itself or
  // as its focusable parts (a chooser's edit and button).
  QList<QWidget *> placed = Page(page)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
  // Hidden widgets drop out; the sort goes by row, then by column, and stable_sort keeps creation
  // order for widgets at the same position.
  placed.removeIf([](const QWidget *widget) { return widget->isHidden(); });
  std::stable_sort(placed.begin(), placed.end(), [](const QWidget *a, const QWidget *b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  QList<QWidget *> chain;
  for (QWidget *widget : std::as_const(placed)) {
    // A widget that takes Tab focus joins the chain itself; any other contributes its visible
    // descendants that do.
    if (widget->focusPolicy() & Qt::TabFocus) {
      chain << widget;
      continue;
    }
    for (QWidget *part : widget->findChildren<QWidget *>())
      if ((part->focusPolicy() & Qt::TabFocus) && !part->isHidden())
        chain << part;
  }
  // With focusFirst the first enabled widget in the chain gets the focus.
  if (focusFirst)
    for (QWidget *widget : std::as_const(chain))
      if (widget->isEnabled()) {
        widget->setFocus(Qt::TabFocusReason);
        break;
      }
  // The navigation buttons come last, so Tab from the page's last field goes to Previous, Next,
  // Cancel and Help.
  chain << m_btnPrevious << m_btnNext << m_btnCancel << m_btnHelp;
  for (qsizetype i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

bool TfrmConnectionWizard::IsPageValid() const
{
  const int page = PageIndex();
  // Name, type and form are needed on every page; Step 2 also needs the builder to report itself
  // complete, and Manual Setup a non-empty connection string.
  const TParameterComboBox *tools = page == pgManual ? m_cboToolManual : m_cboTool;
  bool valid =
      !m_work->Name().trimmed().isEmpty() && !m_work->MetaFile().isEmpty() && tools->currentIndex() >= 0;
  if (page == pgStep2)
    valid = valid && m_builder->IsComplete();
  if (page == pgManual)
    valid = valid && !m_work->ConnectionString().isEmpty();
  // A required file or folder counts as well: finishing without it would
  // open an empty new database.
  return valid && EmptyRequiredChooser().isEmpty();
}

void TfrmConnectionWizard::SetState()
{
  const int page = PageIndex();
  const bool valid = IsPageValid();
  // Previous is enabled after Step 1; Manual Setup hides it in FormShow anyway. Both Test buttons
  // follow the same validity as Next.
  m_btnPrevious->setEnabled(page > pgStep1);
  m_btnNext->setText(NextButtonCaptions[page]);
  m_btnNext->setEnabled(valid);
  m_btnTestStep2->setEnabled(valid);
  m_btnTestManual->setEnabled(valid);
  const QStringList missing = MissingFields();
  // The footer line is hidden whenever nothing is missing.
  m_lblMissing->setText(missing.isEmpty() ? QString() : u"Required: %1"_s.arg(missing.join(u", "_s)));
  m_lblMissing->setVisible(!missing.isEmpty());
}

void TfrmConnectionWizard::SetHeader(int page)
{
  // Out-of-range pages are ignored.
  if (page < pgStep1 || page >= PageCount)
    return;
  if (const TcFormSet *workspace = WorkspaceOf(m_connection)) {
    QPixmap image;
    // Without a workspace, or when no image is found, the previous image stays; the text is always
    // replaced.
    if (workspace->GetHeaderImage(image, WizardHeaderImages[page]))
      m_headerImage->setPixmap(image);
  }
  m_headerText->setText(WizardHeaderTexts[page]);
}

void TfrmConnectionWizard::ShowPage(int page)
{
  // The index is set first because SetState and ArrangeFocus both work on the current page.
  m_pages->setCurrentIndex(page);
  SetHeader(page);
  SetState();
  // The page's first field, not the buttons, is where Tab starts.
  ArrangeFocus(page, true);
}

// Reports only the first problem, as a warning, and returns false.
bool TfrmConnectionWizard::CheckProfile()
{
  const QString name = m_work->Name().trimmed();
  QString problem;
  if (name.isEmpty()) {
    problem = u"Enter a name for the connection profile."_s;
  } else if (m_work->MetaFile().isEmpty()) {
    problem = u"Choose the type of database to connect to."_s;
  } else if (!QFileInfo(m_work->MetaFile()).isFile()) {
    problem = u"The definition document '%1' does not exist any more. Choose the database type again."_s.arg(
        m_work->MetaFile());
  } else if (auto *store = m_target ? dynamic_cast<TcPreferenceList *>(m_target->Owner()) : nullptr) {
    for (TcBag *item : store->Items()) {
      const auto *other = dynamic_cast<const TcPreference *>(item);
      if (other && other != m_target && other->PrefKind() == epkConnection &&
          other->Name().compare(name, Qt::CaseInsensitive) == 0) {
        problem =
            u"A connection profile named '%1' exists already. Choose another name."_s.arg(other->Name());
        break;
      }
    }
  }
  if (problem.isEmpty())
    return true;
  TcPrompt::Message(problem, TcPrompt::CaptionError, TePromptIcon::Warning, this);
  return false;
}

bool TfrmConnectionWizard::tsParametersShow()
{
  // Nothing to do when the definition is unchanged since the last build, or when no type is
  // chosen.
  if (!m_definitionChanged || m_work->MetaFile().isEmpty())
    return true;
  TcBusyCursor busy(TcBusyCursor::Kind::Hourglass);
  if (!m_definition->LoadFromFile(m_work->MetaFile())) {
    // The busy cursor is restored before the message appears. On failure m_definitionChanged stays
    // set, so the next Next tries the load again.
    busy.Release();
    TcPrompt::Message(u"The definition document '%1' cannot be read."_s.arg(m_work->MetaFile()),
                      TcPrompt::CaptionError, TePromptIcon::Error, this);
    return false;
  }
  m_builder->LoadDefinition(m_definition->FindChildByType(ekFeature, u"LOGON"_s));
  // Builds the setup fields from the LOGON feature onto the Step 2 page; the returned top is where
  // the Test button goes.
  const int top = m_builder->BuildControls(eppSetup, *m_hosts[pgStep2]);
  // A profile moved to another product gets that product's connection string
  // now, not the previous product's until a field changes. Only the profile's
  // own definition, built first, keeps the string the profile has.
  const bool keep = !m_step2Built && m_work->MetaFile() == m_originalDefinition;
  m_step2Built = true;
  // After the first build, and for any other definition, the string is built again from the
  // properties, provided the builder has a script. Going back, picking another type and then
  // picking the original again also rebuilds it.
  if (!keep && m_builder->FindChildByType(ekScript, {})) {
    QString built;
    if (m_builder->EvaluateConnectionString(m_work->Properties(), &built))
      m_work->SetConnectionString(built);
  }
  const QSize button = m_btnTestStep2->sizeHint();
  // Placed at the control column below the built fields, at least 120 pixels wide.
  m_btnTestStep2->setGeometry(ControlLeft, top, qMax(button.width(), 120), button.height());
  MarkRequired(pgStep2);
  Page(pgStep2)->setMinimumHeight(qMax(PageMinimumHeight, top + button.height() + Gap));
  m_definitionChanged = false;
  return true;
}

void TfrmConnectionWizard::btnNextClick()
{
  // Guards against a click while the button is disabled.
  if (!m_btnNext->isEnabled())
    return;
  if (PageIndex() == pgStep1) {
    // Step 1 moves on only if the profile checks out and Step 2's fields load; either failure
    // keeps Step 1 showing. On Step 2 or Manual Setup, Next is Finish.
    if (!CheckProfile() || !tsParametersShow())
      return;
    ShowPage(pgStep2);
    return;
  }
  Finish();
}

QString TfrmConnectionWizard::EmptyRequiredChooser() const
{
  // The builder never counts file and folder choosers as required; a profile
  // finished without its required database file would open an empty
  // temporary database instead.
  if (PageIndex() != pgStep2)
    return {};
  // Returns the caption of the first empty, enabled, required file or folder chooser.
  for (const TcParameterControl *control : m_builder->Controls()) {
    const TcMetaData *node = control->Node();
    const TeParameterKind kind = control->ParameterKind();
    if ((kind == epaFile || kind == epaFolder) && control->Enabled() && control->Text().isEmpty() &&
        IsRequired(node))
      return FieldCaption(node);
  }
  return {};
}

void TfrmConnectionWizard::Finish()
{
  // Checks run in order, stopping at the first problem: the profile, a required chooser left
  // empty, then the connection string's driver or data source.
  if (!CheckProfile())
    return;
  if (const QString caption = EmptyRequiredChooser(); !caption.isEmpty()) {
    TcPrompt::Message(u"'%1' is required: choose it before you finish."_s.arg(caption),
                      TcPrompt::CaptionError, TePromptIcon::Warning, this);
    return;
  }
  if (const QString problem = MissingDriverOrDataSource(m_work->ConnectionString()); !problem.isEmpty()) {
    TcPrompt::Message(problem, TcPrompt::CaptionError, TePromptIcon::Warning, this);
    return;
  }
  // The name is saved trimmed; without a target the dialog is accepted but nothing is copied back.
  m_work->SetName(m_work->Name().trimmed());
  if (m_target)
    m_target->Assign(m_work.get());
  accept();
}

void TfrmConnectionWizard::btnPreviousClick()
{
  if (!m_btnPrevious->isEnabled() || PageIndex() == pgStep1)
    return;
  ShowPage(PageIndex() - 1);
}

void TfrmConnectionWizard::btnTestConnectionClick()
{
  // Only Step 2 and Manual Setup have a Test button, and only a valid page is tested.
  if (PageIndex() == pgStep1 || !IsPageValid())
    return;
  // Tested as it would be finished: without its database file the driver
  // would create one named after the connection string.
  if (const QString caption = EmptyRequiredChooser(); !caption.isEmpty()) {
    TcPrompt::Message(u"Connection Failed: '%1' is required: choose it before you test."_s.arg(caption),
                      TcPrompt::CaptionError, TePromptIcon::Error, this);
    return;
  }
  {
    // The definition is read again for each test to check its file parameters. If it cannot be
    // read, a null LOGON node is passed. The block frees it before the test starts.
    TcMetaData definition;
    const TcMetaData *logon = definition.LoadFromFile(m_work->MetaFile())
                                  ? definition.FindChildByType(ekFeature, u"LOGON"_s)
                                  : nullptr;
    if (const QString problems = FileParameterProblems(logon, m_work->Properties()); !problems.isEmpty()) {
      TcPrompt::Message(u"Connection Failed: %1"_s.arg(problems), TcPrompt::CaptionError, TePromptIcon::Error,
                        this);
      return;
    }
  }
  const QString connectionString = m_work->ConnectionString();
  if (const QString problem = MissingDriverOrDataSource(connectionString); !problem.isEmpty()) {
    TcPrompt::Message(u"Connection Failed: %1"_s.arg(problem), TcPrompt::CaptionError, TePromptIcon::Error,
                      this);
    return;
  }
  // The test gets the connection-test steps of the profile's definition, as ConnectionTest builds
  // them.
  TestConnectionString(this, connectionString, ConnectionTest());
}

TsConnectionTest TfrmConnectionWizard::ConnectionTest() const
{
  const QStringList parameters = m_work->Properties().Lines();
  // The loaded definition is used while it still matches the chosen type. Otherwise the file is
  // read now, and an empty path or a failed read gives no extra steps.
  if (!m_definitionChanged)
    return ConnectionTestOf(m_definition.get(), parameters);
  TcMetaData definition;
  if (m_work->MetaFile().isEmpty() || !definition.LoadFromFile(m_work->MetaFile()))
    return {};
  return ConnectionTestOf(&definition, parameters);
}

void TfrmConnectionWizard::btnConnectionString2Click()
{
  // PromptConnectionString returns the given string on Cancel. An empty result changes nothing, so
  // the profile's string cannot be cleared from here.
  const QString edited = PromptConnectionString(this, m_work->ConnectionString(), ConnectionTest());
  if (!edited.isEmpty()) {
    m_work->SetConnectionString(edited);
    ShowConnectionString();
  }
  SetState();
}

bool TfrmConnectionWizard::EditProfile(QWidget *parent, TcPreference &profile, TcConnection *connection,
                                       bool wizardMode)
{
  // The setters run before exec because FormShow reads them on the first show. The result is true
  // only when the dialog is accepted, by which point Finish has copied the edits into profile.
  TfrmConnectionWizard wizard(parent);
  wizard.SetProfile(&profile);
  wizard.SetConnection(connection);
  wizard.SetWizardMode(wizardMode);
  return wizard.exec() == QDialog::Accepted;
}
