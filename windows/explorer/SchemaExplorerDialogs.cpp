/*
 * Builds and runs the Schema Explorer's preferences and translation dialogs. Each dialog builds
 * its widgets in the constructor and fills them on every show, then centres itself over the frame
 * window. In the preferences dialog, m_types and m_sections hold the objects behind each list row
 * in row order, and OK writes each row's tick back to its object by that index. In the translation
 * dialog, picking an entry sets the workspace's definition file to that entry's name, and
 * Translate stays disabled until an entry is picked.
 */
#include "windows/explorer/SchemaExplorerDialogs.h"

#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataPreferences.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/running/Connection.h"
#include "foundation/TextRoutines.h"
#include "foundation/Vocabulary.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The label is the list's buddy, so the caption's mnemonic moves focus to the list.
QListWidget *CheckList(QWidget *page, const QString &caption, const char *name)
{
  auto *layout = new QVBoxLayout(page);
  auto *label = new QLabel(caption, page);
  auto *list = new QListWidget(page);
  list->setObjectName(QString::fromLatin1(name));
  label->setBuddy(list);
  layout->addWidget(label);
  layout->addWidget(list);
  return list;
}

void AddCheckItem(QListWidget *list, const QString &text, bool marked)
{
  auto *item = new QListWidgetItem(text, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
}

// "&OK"-style buttons at the bottom right; Help is never enabled.
QHBoxLayout *ButtonRow()
{
  // The leading stretch pushes every button added later to the right edge.
  auto *row = new QHBoxLayout;
  row->addStretch();
  return row;
}

QPushButton *HelpButton(QWidget *parent)
{
  auto *help = new QPushButton(u"&Help"_s, parent);
  help->setEnabled(false);
  return help;
}

// Both dialogs open over the middle of the frame window, not of the
// explorer's own window inside it.
void CentreOnFrame(QDialog *dialog)
{
  const QWidget *parent = dialog->parentWidget();
  // WA_Moved is set once the dialog has been placed, by the user or by code, so a later show keeps
  // that position instead of re-centring.
  if (!parent || dialog->testAttribute(Qt::WA_Moved))
    return;
  // The texts just filled in may widen the dialog: take its final size.
  if (dialog->layout())
    dialog->layout()->activate();
  const QRect frame = parent->window()->frameGeometry();
  const QSize outer = dialog->frameGeometry().size();
  // For example, a 1000x800 frame at the origin has its centre at (499,399), so a 360x380 dialog
  // moves to (319,209).
  dialog->move(frame.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

} // namespace

// ---------------------------------------------------------------- options

TfrmDataPreference::TfrmDataPreference(QWidget *parent) : QDialog(parent)
{
  setObjectName(u"frmDataPreference"_s);
  setWindowTitle(u"Schema Explorer Preferences"_s);
  setWindowFlag(Qt::Tool);
  // Closing deletes the dialog, so the caller must not keep its pointer after the dialog closes.
  setAttribute(Qt::WA_DeleteOnClose);
  m_pages = new QTabWidget(this);
  auto *graph = new QWidget(m_pages);
  auto *script = new QWidget(m_pages);
  lstCheckBoxes = CheckList(graph, u"Object Filter"_s, "lstCheckBoxes");
  lstSections = CheckList(script, u"Sections"_s, "lstSections");
  m_pages->addTab(graph, u"&Graph"_s);
  m_pages->addTab(script, u"&Script"_s);

  btnOK = new QPushButton(u"&OK"_s, this);
  btnOK->setDefault(true);
  auto *cancel = new QPushButton(u"&Cancel"_s, this);
  QHBoxLayout *row = ButtonRow();
  row->addWidget(btnOK);
  row->addWidget(cancel);
  row->addWidget(HelpButton(this));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addLayout(row);
  connect(btnOK, &QPushButton::clicked, this, &TfrmDataPreference::btnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(360, 380);
}

TfrmDataPreference::~TfrmDataPreference() = default;

void TfrmDataPreference::showEvent(QShowEvent *event)
{
  // Filling on each show reflects the current preferences, and it comes before centring because
  // the new texts may change the size.
  FillLists();
  CentreOnFrame(this);
  QDialog::showEvent(event);
}

void TfrmDataPreference::FillLists()
{
  if (m_metaData) {
    const TcMetaDataPreferences *preferences = m_metaData->MetaRoot()->GetPreferences();
    lstCheckBoxes->setUpdatesEnabled(false);
    lstCheckBoxes->clear();
    // These lists are kept in row order. btnOKClick matches row i to m_types[i] and m_sections[i],
    // so the lists and the rows must be filled together.
    m_types = GraphObjectTypes(m_metaData);
    for (TcMetaData *type : std::as_const(m_types))
      AddCheckItem(lstCheckBoxes, CapitalizeWords(type->Name()),
                   IsPreferenceEnabled(preferences, type->Name()));
    lstCheckBoxes->setUpdatesEnabled(true);
    lstSections->clear();
    m_sections = SectionItems(m_metaData);
    for (TcObject *section : std::as_const(m_sections))
      AddCheckItem(lstSections, CapitalizeWords(section->Name()), SectionMarked(section));
  }
  // Without a definition the lists stay as they were and OK is disabled, since nothing could be
  // saved.
  btnOK->setEnabled(m_metaData != nullptr);
}

void TfrmDataPreference::btnOKClick()
{
  TcMetaDataPreferences *preferences = m_metaData ? m_metaData->MetaRoot()->GetPreferences() : nullptr;
  // With no preferences the dialog stays open and nothing is written.
  if (!preferences)
    return;
  // The loop stops at the shorter of the two lengths, so a row without a type behind it is
  // skipped.
  for (int i = 0; i < m_types.size() && i < lstCheckBoxes->count(); ++i)
    SetPreferenceFlag(preferences, m_types.at(i)->Name(),
                      lstCheckBoxes->item(i)->checkState() == Qt::Checked);
  QString error;
  // A failed save reports only when an error text came back. Either way the section ticks below
  // are still written and the dialog is accepted.
  if (!SaveMetaDataPreferences(preferences, &error) && !error.isEmpty())
    TcPrompt::Error(u"The graph settings could not be saved: %1"_s.arg(error), TePromptIcon::Error, this);
  for (int i = 0; i < m_sections.size() && i < lstSections->count(); ++i)
    m_sections.at(i)->SetValue(BooleanNames[lstSections->item(i)->checkState() == Qt::Checked ? 1 : 0]);
  accept();
}

// ---------------------------------------------------------------- translation

TfrmDataTranslate::TfrmDataTranslate(QWidget *parent) : QDialog(parent)
{
  setObjectName(u"frmDataTranslate"_s);
  setWindowTitle(u"Schema Translation"_s);
  setWindowFlag(Qt::Tool);

  auto *header = new QWidget(this);
  header->setAutoFillBackground(true);
  // The Base role gives the header strip the background colour of an input field.
  header->setBackgroundRole(QPalette::Base);
  auto *title = new QLabel(u"Translate a Database Schema"_s, header);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto *subtitle = new QLabel(u"Translate the current database schema to a target database type."_s, header);
  m_headerImage = new QLabel(header);
  auto *headerText = new QVBoxLayout;
  headerText->addWidget(title);
  headerText->addWidget(subtitle);
  auto *headerLayout = new QHBoxLayout(header);
  headerLayout->addLayout(headerText, 1);
  headerLayout->addWidget(m_headerImage);

  auto *text = new QLabel(
      u"Select a Database Type that will indicate the target relational database for translation. "_s, this);
  text->setWordWrap(true);
  auto *label = new QLabel(u"Database Type:"_s, this);
  cboXML = new QComboBox(this);
  cboXML->setObjectName(u"cboXML"_s);
  label->setBuddy(cboXML);

  auto *cancel = new QPushButton(u"&Cancel"_s, this);
  btnTranslate = new QPushButton(u"&Translate"_s, this);
  btnTranslate->setDefault(true);
  btnTranslate->setEnabled(false);
  QHBoxLayout *row = ButtonRow();
  row->addWidget(cancel);
  row->addWidget(btnTranslate);
  row->addWidget(HelpButton(this));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(text);
  layout->addWidget(label);
  layout->addWidget(cboXML);
  layout->addStretch();
  layout->addLayout(row);
  // activated fires only on a user's choice, not when FillDatabaseTypes resets the index.
  connect(cboXML, &QComboBox::activated, this, &TfrmDataTranslate::cboXMLClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnTranslate, &QPushButton::clicked, this, &QDialog::accept);
  resize(420, 240);
}

TfrmDataTranslate::~TfrmDataTranslate() = default;

void TfrmDataTranslate::showEvent(QShowEvent *event)
{
  // This call disables Translate before the list is refilled, so the button is never enabled over
  // an old selection.
  SetButtonState();
  FillDatabaseTypes();
  cboXML->setFocus();
  QPixmap image;
  if (m_formSet && m_formSet->GetHeaderImage(image, 0))
    m_headerImage->setPixmap(image);
  CentreOnFrame(this);
  QDialog::showEvent(event);
}

void TfrmDataTranslate::FillDatabaseTypes()
{
  cboXML->clear();
  TcConnection *connection = m_formSet ? m_formSet->Connection() : nullptr;
  if (!connection)
    return;
  // The list of definitions is loaded only on first use and reused afterwards.
  if (connection->XMLList()->GetCount() == 0)
    connection->SetXMLList();
  for (TcBag *item : connection->XMLList()->Items())
    if (auto *entry = dynamic_cast<TcObject *>(item))
      cboXML->addItem(entry->GetValue(), entry->Name());
  // No entry is selected after a fill, so the user must choose one again on each show.
  cboXML->setCurrentIndex(-1);
  SetButtonState();
}

void TfrmDataTranslate::cboXMLClick(int index)
{
  // A negative index means nothing is chosen, so the workspace's definition file is left as it
  // was.
  if (m_formSet && index >= 0)
    m_formSet->SetDefinitionFile(cboXML->itemData(index).toString());
  SetButtonState();
}

void TfrmDataTranslate::SetButtonState()
{
  // Translate is enabled exactly when an entry is selected.
  btnTranslate->setEnabled(cboXML->currentIndex() >= 0);
}
