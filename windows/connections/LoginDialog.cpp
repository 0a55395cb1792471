/*
 * Asks for a connection's login values before it opens, in a dialog whose parameter controls the
 * connection builder lays out from the definition's LOGON feature. SetProfile loads a working copy
 * of the profile and must come before the first show, because FormShow builds and places every
 * control once, on that show. Each change to a parameter re-checks completeness through SetState,
 * which enables OK. btnOKClick writes the working copy's connection string, parameters, start form
 * and refresh choice into the connection and commits the values back into the profile.
 */
#include "windows/connections/LoginDialog.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "foundation/PreferenceLib.h"
#include "ui/ConnectionBuilderControls.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Pixel grid of the page: captions start at LabelLeft, LabelWidth wide; controls start at
// ControlLeft. FitCaptions may widen the caption column and shift ControlLeft by the same amount.
constexpr int LabelLeft = 12;
constexpr int LabelWidth = 90;
constexpr int ControlLeft = 110;
constexpr int ControlWidth = 175;
constexpr int Gap = 4;
constexpr int StartTop = 8;

// Null when neither the connection's owner nor its form set is a TcFormSet; the owner is tried
// first.
TcFormSet *WorkspaceOf(const TcConnection &connection)
{
  if (auto *owner = dynamic_cast<TcFormSet *>(connection.Owner()))
    return owner;
  return dynamic_cast<TcFormSet *>(connection.FormSet());
}

// The temporary profile of a reconnect: nothing in it and no store behind it.
bool IsBlank(const TcPreference &profile)
{
  return profile.Properties().Count() == 0 && profile.ConnectionString().isEmpty() &&
         !dynamic_cast<TcPreferenceList *>(profile.Owner());
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint gives a title bar without the usual close and size
// buttons, so the dialog closes only through OK or Cancel.
TfrmConnectionLogin::TfrmConnectionLogin(TcConnection &connection, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_connection(connection), m_work(std::make_unique<TcPreference>()),
      m_builder(std::make_unique<TcConnectionBuilder>())
{
  setWindowTitle(u"Login"_s);
  // Every parameter change re-runs SetState, so OK follows the builder's completeness.
  m_builder->SetOnChange([this](TcParameterControl *) { SetState(); });
  m_builder->SetLayout(LabelLeft, LabelWidth, ControlLeft, ControlWidth, Gap, StartTop);
  // The builder only ever edits the working copy; SetProfile points it at the copy again after
  // reloading it.
  m_builder->SetProfile(m_work.get());

  m_page = new QWidget(this);
  // Starting width, 110 + 175 + 12 = 297; FitCaptions sets the final one.
  m_page->setFixedWidth(ControlLeft + ControlWidth + LabelLeft);
  m_host = std::make_unique<TParameterPage>(m_page, nullptr);
  m_lblForm = new TParameterLabel(epaCaption, m_page);
  m_bevel = new TParameterBevel(m_page);
  m_cboTools = new TParameterComboBox(m_page, true);
  m_chkRefresh = new TParameterCheckBox(m_page);
  m_lblCaching = new TParameterLabel(epaCaption, m_page);

  auto *panel = new QHBoxLayout;
  panel->addStretch(1);
  m_btnOK = new QPushButton(u"&OK"_s, this);
  m_btnOK->setDefault(true);
  m_btnCancel = new QPushButton(u"&Cancel"_s, this);
  panel->addWidget(m_btnOK);
  panel->addWidget(m_btnCancel);
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });

  auto *layout = new QVBoxLayout(this);
  // The dialog takes its size from the page's fixed width and height.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(m_page);
  layout->addLayout(panel);
}

// The builder goes first: it forgets its controls while they still exist.
TfrmConnectionLogin::~TfrmConnectionLogin()
{
  m_builder.reset();
}

// Null without a workspace, a store or a connection name; otherwise the connection profile stored
// under the connection's name, if there is one.
TcPreference *TfrmConnectionLogin::StoredProfile() const
{
  const TcFormSet *workspace = WorkspaceOf(m_connection);
  TcPreferenceList *store = workspace ? workspace->Preferences() : nullptr;
  if (!store || m_connection.Name().isEmpty())
    return nullptr;
  return store->FindPreference(m_connection.Name(), epkConnection);
}

void TfrmConnectionLogin::SetProfile(TcPreference *profile)
{
  m_profile = profile;
  m_valuesFrom = profile;
  m_work->Clear();
  if (profile) {
    m_work->Assign(profile);
    // A blank profile is replaced by the stored one, whose values overwrite the copy; m_valuesFrom
    // follows it so the refresh box reads that store.
    if (IsBlank(*profile)) {
      if (TcPreference *stored = StoredProfile()) {
        m_work->Assign(stored);
        m_valuesFrom = stored;
      }
    }
  }
  // Without values of its own the login starts from what the connection has.
  if (m_work->ConnectionString().isEmpty())
    m_work->SetConnectionString(m_connection.ConnectionString());
  m_builder->SetProfile(m_work.get());
}

// The workspace's definition wins; otherwise the meta file is loaded once and kept. Without a meta
// file the result is null.
TcMetaData *TfrmConnectionLogin::Definition()
{
  if (TcFormSet *workspace = WorkspaceOf(m_connection))
    return workspace->GetMetaData();
  if (!m_ownDefinition && !m_connection.MetaFile().isEmpty()) {
    m_ownDefinition = std::make_unique<TcMetaData>();
    m_ownDefinition->LoadFromFile(m_connection.MetaFile());
  }
  return m_ownDefinition.get();
}

void TfrmConnectionLogin::showEvent(QShowEvent *event)
{
  // FormShow runs only on the first show, so controls are never built twice.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmConnectionLogin::FormShow()
{
  TcBusyCursor busy(TcBusyCursor::Kind::Hourglass);
  int top = StartTop;
  const TcMetaData *definition = Definition();
  // With no definition or an empty one, no parameter controls are built and the dialog's own
  // controls start at StartTop.
  if (definition && !definition->GetIsEmpty()) {
    m_builder->LoadDefinition(definition->FindChildByType(ekFeature, u"LOGON"_s));
    m_builder->KeepTypedConnectionString();
  }
  // Runs after the LOGON feature is loaded, because it measures those captions, and before
  // BuildControls, because it changes the layout the controls are placed with.
  FitCaptions();
  if (definition && !definition->GetIsEmpty())
    top = m_builder->BuildControls(eppLogon, *m_host);

  // The dialog's own controls below the parameters, placed the same way.
  const int bevelBottom = m_builder->PlaceControl(epaBevel, {}, {}, nullptr, m_bevel, *m_host, 0, top);
  const int comboTop = bevelBottom + Gap;
  m_builder->PlaceControl(epaCaption, u"Form:"_s, {}, nullptr, m_lblForm, *m_host, m_cboTools->Height(),
                          comboTop);
  const int comboBottom =
      m_builder->PlaceControl(epaComboBox, {}, {}, nullptr, m_cboTools, *m_host, 0, comboTop);
  const int checkTop = comboBottom + Gap;
  const int checkBottom = m_builder->PlaceControl(epaCheckBox, u"&Refresh Schema Cache"_s, {}, nullptr,
                                                  m_chkRefresh, *m_host, 0, checkTop);
  top = m_builder->PlaceControl(epaCaption, u"Caching Scheme:"_s, {}, nullptr, m_lblCaching, *m_host,
                                checkBottom - checkTop, checkTop);
  // The page is as tall as the lower of the caching caption and the check box, plus Gap.
  m_page->setFixedHeight(qMax(top, checkBottom) + Gap);

  // The refresh box starts from the switch of the store holding the values' profile; without such
  // a store it stays unchecked.
  if (m_valuesFrom) {
    if (auto *store = dynamic_cast<TcPreferenceList *>(m_valuesFrom->Owner()))
      m_chkRefresh->SetChecked(store->GetPrefSwitch(PrefRefreshSchemaCache));
  }
  const TcFormSet *workspace = WorkspaceOf(m_connection);
  FillToolComboBox(m_cboTools, nullptr, m_connection.DefaultForm(),
                   workspace ? workspace->ImageList() : nullptr);
  setWindowTitle(u"Login to '%1'"_s.arg(m_connection.Name()));
  SetState();
}

void TfrmConnectionLogin::FitCaptions()
{
  QStringList captions{u"Form:"_s, u"Caching Scheme:"_s};
  if (const TcMetaData *page = m_builder->FindChildByType(ekObject, ParameterPageNames[eppLogon])) {
    for (TcBag *item : page->Items())
      if (const auto *field = dynamic_cast<const TcMetaData *>(item); field && field->Kind() == ekField)
        captions.append(field->GetAttributeValue(u"CAPTION"_s));
  }
  const QFontMetrics metrics(m_lblForm->font());
  int widest = LabelWidth;
  for (const QString &caption : std::as_const(captions))
    widest = qMax(widest, metrics.horizontalAdvance(caption) + 2);
  // For example, widest 120 gives controlLeft 140 and a page width of 140 + 175 + 12 = 327.
  const int controlLeft = ControlLeft + widest - LabelWidth;
  m_builder->SetLayout(LabelLeft, widest, controlLeft, ControlWidth, Gap, StartTop);
  m_page->setFixedWidth(controlLeft + ControlWidth + LabelLeft);
}

void TfrmConnectionLogin::SetState()
{
  m_btnOK->setEnabled(m_builder->IsComplete());
}

void TfrmConnectionLogin::btnOKClick()
{
  // A call while the parameters are incomplete does nothing.
  if (!m_btnOK->isEnabled())
    return;
  m_connection.SetConnectionString(m_work->ConnectionString());
  // A login without values of its own keeps those the connection has.
  if (m_work->Properties().Count() > 0)
    m_connection.SetParameters(m_work->Properties().Lines());
  // With no tool chosen (index -1), the connection keeps its default form.
  if (m_cboTools->currentIndex() >= 0)
    m_connection.SetDefaultForm(TeToolKind(m_cboTools->currentData().toInt()));
  m_connection.SetRefreshSchemaCache(m_chkRefresh->isChecked());
  // Without a profile, only the connection receives the values.
  if (m_profile)
    m_builder->CommitLogin(*m_work, *m_profile);
  accept();
}

bool TfrmConnectionLogin::LoginFor(TcConnection &connection, TcPreference &profile)
{
  // Parented to the active window; true only when the user accepts.
  TfrmConnectionLogin dialog(connection, QApplication::activeWindow());
  dialog.SetProfile(&profile);
  return dialog.exec() == QDialog::Accepted;
}
