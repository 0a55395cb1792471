/*
 * Turns a LOGON feature definition into laid-out parameter controls and keeps a connection profile
 * in step with them. LoadDefinition copies the feature tree into the builder,
 * KeepTypedConnectionString may then mark the profile's string as typed, and BuildControls asks
 * the host for one control per FIELD node, placing each through PlaceControl from the start top
 * down and wiring it back to ValueChanged. Each change goes into the profile's properties,
 * rebuilds the connection string, from the SCRIPT pieces or through WithLoginValues for a typed
 * string, and re-applies the ENABLED conditions. m_controls holds the controls the builder created
 * and m_wired every control whose handlers point at it; both lists are emptied before those
 * controls or the builder go away. CommitLogin and the two file-parameter checks serve the login
 * around the form.
 */
#include "engine/running/ConnectionBuilder.h"

#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoDataLink.h"
#include "platform/ado/AdoField.h"
#include "platform/ado/AdoRecordset.h"
#include "platform/ado/AdoTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Form height the builder's pages are designed for; a taller page grows the form.
constexpr int DesignedPageBottom = 235;

// Kinds whose text is typed freely: they get the enabled or disabled colour, and with combo boxes
// they are the only kinds IsComplete checks.
bool IsEditKind(TeParameterKind kind)
{
  return kind == epaEdit || kind == epaPassword;
}

// Kinds that take a place in the page's tab order; captions, descriptions, labels and bevels take
// none.
bool IsInputKind(TeParameterKind kind)
{
  switch (kind) {
  case epaEdit:
  case epaPassword:
  case epaComboBox:
  case epaCheckBox:
  case epaFile:
  case epaFolder:
  case epaMemo:
  case epaButton:
  case epaRadio:
    return true;
  default:
    return false;
  }
}

// Begin and end of a combo box's item update on every path.
class ItemUpdate final
{
public:
  explicit ItemUpdate(TcParameterControl *control) : m_control(control) { m_control->BeginUpdateItems(); }
  // Runs whether the block ends normally or by an exception, so the combo box is never left inside
  // an item update.
  ~ItemUpdate() { m_control->EndUpdateItems(); }
  Q_DISABLE_COPY_MOVE(ItemUpdate)

private:
  TcParameterControl *m_control;
};

} // namespace

// The walk starts at epaCaption, so the empty name held for epaNone is never compared; "combobox"
// gives epaComboBox, and so does "ComboBox".
TeParameterKind ParameterKindOf(const QString &name)
{
  for (int kind = epaCaption; kind <= epaBevel; ++kind)
    if (name.compare(ParameterKindNames[kind], Qt::CaseInsensitive) == 0)
      return TeParameterKind(kind);
  return epaNone;
}

namespace {

// The paths the file parameters of the LOGON feature's pages name, each
// parameter once; empty values left out.
QStringList FileParameterPaths(const TcMetaData *logonFeature, const TcNameValueList &properties)
{
  QStringList paths;
  if (!logonFeature)
    return paths;
  QStringList named;
  // Both pages are searched, SETUP then LOGON.
  for (const QString &pageName : ParameterPageNames) {
    const TcMetaData *page = logonFeature->FindChildByType(ekObject, pageName);
    if (!page)
      continue;
    for (const TcBag *item : page->Items()) {
      const auto *field = dynamic_cast<const TcMetaData *>(item);
      if (!field || field->Kind() != ekField ||
          ParameterKindOf(field->GetAttributeValue(u"TYPE"_s)) != epaFile ||
          named.contains(field->Name(), Qt::CaseInsensitive))
        continue;
      // A name once seen is skipped later even on the other page, so a field defined on both pages
      // gives one path.
      named.append(field->Name());
      QString path = properties.Value(field->Name()).trimmed();
      // A file: URL becomes a local path; other text is kept as written and is resolved by the
      // callers' QFileInfo, a relative path against the current directory.
      if (path.startsWith(u"file:"_s, Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
      if (!path.isEmpty())
        paths.append(path);
    }
  }
  return paths;
}

} // namespace

QString FileParameterProblems(const TcMetaData *logonFeature, const TcNameValueList &properties)
{
  QStringList problems;
  for (const QString &path : FileParameterPaths(logonFeature, properties)) {
    // The parent folder of the file; "/data/x.db" gives "/data".
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
      problems.append(u"The file '%1' cannot be opened: its folder '%2' does not exist."_s.arg(
          QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)));
  }
  return problems.join(u'\n');
}

QStringList MissingFileParameters(const TcMetaData *logonFeature, const TcNameValueList &properties)
{
  QStringList missing;
  for (const QString &path : FileParameterPaths(logonFeature, properties)) {
    const QFileInfo file(path);
    // A file whose folder is missing is reported by FileParameterProblems instead; only files that
    // could be created where they are named are listed here.
    if (!file.exists() && QFileInfo(file.absolutePath()).isDir())
      missing.append(path);
  }
  return missing;
}

// ---------------------------------------------------------- TcParameterControl

TcParameterControl::~TcParameterControl()
{
  // Moving the handler out empties m_onGone before the call, so it runs at most once, and a
  // detached control calls nothing.
  if (Handler gone = std::move(m_onGone))
    gone(this);
}

void TcParameterControl::Detach()
{
  // Used before the builder lets go of a control, so a later user action or destructor cannot
  // reach a builder that has dropped it.
  m_onChange = {};
  m_onEnter = {};
  m_onGone = {};
}

void TcParameterControl::NotifyChange()
{
  // A copy: the handler may detach or release this control.
  if (Handler handler = m_onChange)
    handler(this);
}

// Copied for the same reason as in NotifyChange.
void TcParameterControl::NotifyEnter()
{
  if (Handler handler = m_onEnter)
    handler(this);
}

// --------------------------------------------------------- TcConnectionBuilder

TcConnectionBuilder::TcConnectionBuilder(TcBag *owner) : TcMetaData(owner) {}

TcConnectionBuilder::~TcConnectionBuilder()
{
  // m_wired also holds controls a dialog placed itself, which stay on their page; only their
  // handlers are cut.
  for (TcParameterControl *control : std::as_const(m_wired))
    control->Detach();
  // Their nodes go with this tree.
  for (TcParameterControl *control : std::as_const(m_controls)) {
    control->Detach();
    control->SetNode(nullptr);
  }
  // Cleared only after both loops, since Detach already removed the gone handlers that would edit
  // these lists.
  m_wired.clear();
  m_controls.clear();
  m_onChange = {};
}

void TcConnectionBuilder::SetLayout(int labelLeft, int labelWidth, int controlLeft, int controlWidth, int gap,
                                    int startTop)
{
  m_labelLeft = labelLeft;
  m_labelWidth = labelWidth;
  m_controlLeft = controlLeft;
  m_controlWidth = controlWidth;
  m_gap = gap;
  m_startTop = startTop;
}

void TcConnectionBuilder::LoadDefinition(const TcMetaData *featureNode)
{
  ReleaseControls();
  Clear();
  // A typed string belongs to the old definition; KeepTypedConnectionString sets it again when
  // called afterwards.
  m_typed.clear();
  if (featureNode)
    Assign(featureNode);
}

// The gone handler removes a freed control from both lists, so neither ever holds a destroyed
// control. Tracking a control twice lists it once and only replaces its handler.
void TcConnectionBuilder::Track(TcParameterControl *control)
{
  if (!m_wired.contains(control))
    m_wired.append(control);
  control->SetOnGone([this](TcParameterControl *gone) {
    m_wired.removeAll(gone);
    m_controls.removeAll(gone);
  });
}

// enter is true only for a plain combo box, whose entering fills its list from SQL.
void TcConnectionBuilder::Wire(TcParameterControl *control, bool enter)
{
  Track(control);
  control->SetOnChange([this](TcParameterControl *sender) { ValueChanged(sender); });
  if (enter)
    control->SetOnEnter([this](TcParameterControl *sender) { ComboEnter(sender); });
}

void TcConnectionBuilder::ReleaseControls()
{
  // The list is swapped out first, so a gone handler that fires during Release finds nothing to
  // remove from m_controls.
  const QList<TcParameterControl *> controls = std::exchange(m_controls, {});
  for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
    TcParameterControl *control = *it;
    m_wired.removeAll(control);
    // Handlers and node are cut before Release, so a control that stays hidden until freed later
    // reports nothing and points into no tree.
    control->Detach();
    control->SetNode(nullptr);
    control->Release();
  }
}

int TcConnectionBuilder::BuildControls(TeParameterPage page, TcParameterHost &host)
{
  // Tab positions restart at zero on each build.
  m_tabCounter = 0;
  ReleaseControls();
  int top = m_startTop;
  TcMetaData *pageNode = FindChildByType(ekObject, ParameterPageNames[page]);
  // A page missing from the definition also resets any growth an earlier build set.
  if (!pageNode) {
    host.SetFormGrowth(0);
    return top;
  }
  for (int i = 0; i < pageNode->GetCount(); ++i) {
    auto *node = dynamic_cast<TcMetaData *>(pageNode->GetItem(i));
    if (!node || node->Kind() != ekField)
      continue;
    const QString description = node->GetAttributeValue(u"Description"_s);
    // A field's description is placed above its control, across the full width.
    if (!description.isEmpty())
      top = PlaceControl(epaDescription, description, {}, node, nullptr, host, 0, top);

    const TeParameterKind kind = ParameterKindOf(node->GetAttributeValue(u"TYPE"_s));
    // controlTop keeps where the control starts, so its caption can be centred on the height the
    // control took.
    const int controlTop = top;
    // Without a profile every control starts with no value.
    const QString value = m_profile ? m_profile->Properties().Value(node->Name()) : QString();
    const QString caption = node->GetAttributeValue(u"CAPTION"_s);
    switch (kind) {
    case epaCheckBox:
      top = PlaceControl(kind, node->GetAttributeValue(u"TEXT"_s), value, node, nullptr, host, 0, controlTop);
      break;
    case epaRadio:
      top = PlaceControl(kind, caption, value, node, nullptr, host, 0, controlTop);
      break;
    case epaEdit:
    case epaComboBox:
    case epaFile:
    case epaFolder:
    case epaPassword:
    case epaBevel:
      top = PlaceControl(kind, {}, value, node, nullptr, host, 0, controlTop);
      break;
    // Memo, button, label, caption and unknown TYPE fields place no control here, though their
    // caption is still placed below.
    default:
      break;
    }
    // Beside the control, centred against its height.
    if (kind != epaRadio && !caption.isEmpty())
      PlaceControl(epaCaption, caption, {}, node, nullptr, host, top - controlTop, controlTop);
    // Radios advance by half the gap, every other field by the whole gap; with a gap of 8 a radio
    // moves top down by 4.
    top += kind == epaRadio ? m_gap / 2 : m_gap;
  }
  // A page ending at 300 grows the form by 65; one ending at 200 sets no growth.
  host.SetFormGrowth(top > DesignedPageBottom ? top - DesignedPageBottom : 0);
  // Run after the loop, so every control just built gets its enabled state from the loaded values.
  ApplyEnabledRules();
  return top;
}

int TcConnectionBuilder::PlaceControl(TeParameterKind kind, const QString &caption, const QString &value,
                                      TcMetaData *node, TcParameterControl *existingControl,
                                      TcParameterHost &host, int heightHint, int top)
{
  // Label, none and kinds past epaBevel place nothing and return top unchanged.
  if (kind == epaNone || kind == epaLabel || kind > epaBevel)
    return top;
  TcParameterControl *control = existingControl;
  if (!control) {
    control = host.CreateControl(kind);
    if (!control)
      return top;
    // Only controls created here enter m_controls and are released by the builder; an
    // existingControl is tracked and wired but stays with its dialog.
    m_controls.append(control);
    Track(control);
  }
  // Bevels never get a node, so the rules and the required check pass them by.
  if (node && kind != epaBevel)
    control->SetNode(node);
  if (IsInputKind(kind))
    host.SetTabPosition(control, m_tabCounter++);

  // From the label column's left edge to the control column's right edge: label left 8, control
  // left 120 and width 200 give 312.
  const int fullWidth = m_controlLeft + m_controlWidth - m_labelLeft;
  switch (kind) {
  case epaCaption: {
    if (!caption.isEmpty())
      control->SetCaption(caption);
    const int height = control->Height();
    // Centres the caption on heightHint: a control 21 high and a caption 15 high put the caption 3
    // below top.
    control->SetGeometry(m_labelLeft, top + (heightHint - height) / 2, m_labelWidth, height);
    return top + height + m_gap / 2;
  }
  case epaDescription: {
    control->SetCaption(caption);
    // The height comes from wrapping at the full width, so a long description pushes the next
    // field down.
    const int height = control->HeightForWidth(fullWidth);
    control->SetGeometry(m_labelLeft, top, fullWidth, height);
    return top + height + m_gap / 2;
  }
  case epaEdit:
  case epaPassword: {
    // An empty profile value leaves the control's existing text untouched.
    if (!value.isEmpty())
      control->SetText(value);
    Wire(control, false);
    const int height = control->Height();
    control->SetGeometry(m_controlLeft, top, m_controlWidth, height);
    return top + height;
  }
  case epaComboBox: {
    // An extended combo box keeps its fixed entries: it takes no text from the profile and is
    // never filled from SQL on entering.
    const bool plain = !control->IsExtended();
    if (plain && !value.isEmpty())
      control->SetText(value);
    Wire(control, plain);
    const int height = control->Height();
    control->SetGeometry(m_controlLeft, top, m_controlWidth, height);
    return top + height;
  }
  case epaCheckBox: {
    control->SetCaption(caption);
    // Checked only when the value equals BooleanNames[1] exactly, case included; any other
    // non-empty value unchecks it.
    if (!value.isEmpty())
      control->SetChecked(value == BooleanNames[1]);
    Wire(control, false);
    const int height = control->Height();
    control->SetGeometry(m_controlLeft, top, m_controlWidth, height);
    return top + height;
  }
  case epaFile:
  case epaFolder: {
    if (!value.isEmpty())
      control->SetText(value);
    Wire(control, false);
    const int height = control->Height();
    control->SetGeometry(m_controlLeft, top, m_controlWidth, height);
    return top + height;
  }
  case epaMemo: {
    if (!value.isEmpty())
      control->SetText(value);
    const int height = control->Height();
    control->SetGeometry(m_labelLeft, top, fullWidth, height);
    return top + height;
  }
  case epaButton: {
    if (!caption.isEmpty())
      control->SetCaption(caption);
    const int height = control->Height();
    control->SetGeometry(m_controlLeft, top, m_controlWidth, height);
    return top + height;
  }
  case epaRadio: {
    control->SetCaption(caption);
    // Each radio compares its own VALUE attribute, ignoring case, against the one value stored
    // under the field's name.
    if (node && m_profile) {
      const QString stored = m_profile->Properties().Value(node->Name());
      control->SetChecked(node->GetAttributeValue(u"VALUE"_s).compare(stored, Qt::CaseInsensitive) == 0);
    }
    Wire(control, false);
    const int height = control->Height();
    // Radios run to the host's right edge, since their caption is their only label.
    control->SetGeometry(m_labelLeft, top, host.Width() - m_labelLeft, height);
    return top + height;
  }
  case epaBevel: {
    const int height = control->Height();
    control->SetGeometry(m_labelLeft, top, fullWidth, height);
    return top + height;
  }
  default:
    return top;
  }
}

void TcConnectionBuilder::ValueChanged(TcParameterControl *sender)
{
  TcMetaData *node = sender ? sender->Node() : nullptr;
  if (m_profile && node && !node->Name().isEmpty()) {
    QString text;
    // A check box stores BooleanNames by its state, a radio its VALUE attribute, every other kind
    // its text.
    switch (sender->ParameterKind()) {
    case epaCheckBox:
      text = BooleanNames[sender->Checked() ? 1 : 0];
      break;
    case epaRadio:
      text = node->GetAttributeValue(u"VALUE"_s);
      break;
    default:
      text = sender->Text();
      break;
    }
    m_profile->Properties().SetValue(node->Name(), text);
  }
  // Only controls with a node rebuild the string, so a dialog's own controls reach OnChange
  // without touching the profile.
  if (m_profile && m_autoBuild && node)
    RebuildConnectionString();
  if (ChangeHandler handler = m_onChange)
    handler(sender);
  // Runs last, after the profile holds the new value, so conditions see the field just changed.
  ApplyEnabledRules();
}

void TcConnectionBuilder::ComboEnter(TcParameterControl *sender)
{
  if (sender && sender->Node())
    FillComboFromSQL(sender, sender->Node());
}

bool TcConnectionBuilder::FillComboFromSQL(TcParameterControl *comboBox, TcMetaData *fieldNode)
{
  if (!comboBox || !fieldNode || !m_profile)
    return false;
  // The query is the value of the field's SQL attribute node.
  const TcMetaData *sqlNode = fieldNode->FindByKindAndName(KindSet({ekAttribute}), u"SQL"_s);
  const QString query = sqlNode ? sqlNode->GetValue() : QString();
  if (query.isEmpty())
    return false;
  try {
    TcConnection connection;
    // Made from the profile's current string, so the query runs with the values entered so far.
    connection.SetConnectionString(m_profile->ConnectionString());
    if (!connection.Connect())
      return false;
    const QString current = m_profile->Properties().Value(fieldNode->Name());
    TcExecute runner;
    runner.SetConnection(&connection);
    bool selected = false;
    bool ran = false;
    {
      // The scope ends the item update before the text is set below.
      ItemUpdate update(comboBox);
      comboBox->ClearItems();
      AdoRecordsetPtr recordset = runner.OpenQuery(query);
      if (recordset && (recordset->State() & adStateOpen)) {
        ran = true;
        if (recordset->Fields().Count() > 0) {
          while (!recordset->Eof()) {
            try {
              const QString text = FieldValueText(recordset->Fields().Item(0));
              comboBox->AddItem(text);
              // The first item equal to the stored value, ignoring case, becomes current; later
              // equal items are only added.
              if (!selected && text.compare(current, Qt::CaseInsensitive) == 0) {
                comboBox->SetCurrentItem(comboBox->ItemCount() - 1);
                selected = true;
              }
            } catch (...) {
              // An unreadable first column skips the row.
            }
            recordset->MoveNext();
          }
        }
        recordset->Close();
      }
    }
    // The profile still holds its value when the list does not offer it.
    if (!selected && !current.isEmpty())
      comboBox->SetText(current);
    // An open recordset with no columns or no rows still counts as having run.
    return ran;
  } catch (...) {
    // Filling a list is a convenience: a failure shows nothing.
    return false;
  }
}

// Only controls the builder created are checked, and only those whose required attribute equals
// BooleanNames[1] ignoring case; disabled ones never block.
bool TcConnectionBuilder::IsComplete() const
{
  for (const TcParameterControl *control : m_controls) {
    const TcMetaData *node = control->Node();
    if (!node || node->GetAttributeValue(u"required"_s).compare(BooleanNames[1], Qt::CaseInsensitive) != 0)
      continue;
    const TeParameterKind kind = control->ParameterKind();
    if ((IsEditKind(kind) || kind == epaComboBox) && control->Enabled() && control->Text().isEmpty())
      return false;
  }
  return true;
}

bool TcConnectionBuilder::ConditionHolds(const QString &text)
{
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return false;
  if (trimmed.compare(u"True"_s, Qt::CaseInsensitive) == 0)
    return true;
  if (trimmed.compare(u"False"_s, Qt::CaseInsensitive) == 0)
    return false;
  double number = 0;
  // A number decides by being non-zero, so a result of 0 is false; text that is no number counts
  // as true.
  if (TextToNumber(trimmed, &number))
    return number != 0;
  return true;
}

void TcConnectionBuilder::ApplyEnabledRules()
{
  bool droppedPassword = false;
  TcTextListContext context(m_profile ? m_profile->Properties().Lines() : QStringList());
  // Iterates a copy, so the loop is unaffected if m_controls changes while it runs.
  const QList<TcParameterControl *> controls = m_controls;
  for (TcParameterControl *control : controls) {
    TcMetaData *node = control->Node();
    if (!node)
      continue;
    const QString condition = node->GetAttributeValue(u"ENABLED"_s);
    if (condition.isEmpty())
      continue;
    const TcExpressionResult result = node->Evaluate(condition, &context, node);
    // A condition that fails to evaluate leaves the control's state as it was.
    if (!result.ok)
      continue;
    const bool enabled = ConditionHolds(result.text);
    control->SetEnabled(enabled);
    if (IsEditKind(control->ParameterKind()))
      control->SetColor(ParameterEditColors[enabled ? 1 : 0]);
    // A password the definition switched off (asked for at each connect) is
    // neither kept in the profile nor put into its connection string.
    if (!enabled && control->ParameterKind() == epaPassword && m_profile &&
        (!control->Text().isEmpty() || !m_profile->Properties().Value(node->Name()).isEmpty())) {
      control->SetText({});
      m_profile->Properties().SetValue(node->Name(), {});
      droppedPassword = true;
    }
  }
  // Rebuilt once after the loop, however many passwords were dropped.
  if (droppedPassword && m_autoBuild)
    RebuildConnectionString();
}

bool TcConnectionBuilder::EvaluateConnectionString(const TcNameValueList &properties,
                                                   QString *connectionString)
{
  TcTextListContext context(properties.Lines());
  // The SCRIPT children are evaluated with the given properties as context; on failure
  // connectionString is left untouched.
  const TcExpressionResult result = EvaluateChildren(&context, KindSet({ekScript}), {});
  if (!result.ok)
    return false;
  *connectionString = result.text;
  return true;
}

void TcConnectionBuilder::RebuildConnectionString()
{
  // Without pieces there is nothing to build from: the profile keeps the
  // connection string it has.
  if (!FindChildByType(ekScript, {}))
    return;
  // m_profile must be set here, and both callers check it. A typed string is edited with the login
  // values instead of being replaced by the pieces' result.
  if (!m_typed.isEmpty()) {
    m_profile->SetConnectionString(WithLoginValues(m_typed, m_profile->Properties()));
    return;
  }
  QString connectionString;
  // A failing piece keeps the string the profile had.
  if (EvaluateConnectionString(m_profile->Properties(), &connectionString))
    m_profile->SetConnectionString(connectionString);
}

QStringList TcConnectionBuilder::PasswordNames() const
{
  // Names equal ignoring case are listed once; unnamed fields are skipped.
  QStringList names{u"Pwd"_s, u"Password"_s};
  for (const QString &pageName : ParameterPageNames) {
    const TcMetaData *page = FindChildByType(ekObject, pageName);
    if (!page)
      continue;
    for (TcBag *item : page->Items()) {
      const auto *field = dynamic_cast<const TcMetaData *>(item);
      if (!field || field->Kind() != ekField || field->Name().isEmpty() ||
          ParameterKindOf(field->GetAttributeValue(u"TYPE"_s)) != epaPassword)
        continue;
      if (!names.contains(field->Name(), Qt::CaseInsensitive))
        names.append(field->Name());
    }
  }
  return names;
}

void TcConnectionBuilder::CommitLogin(const TcPreference &work, TcPreference &profile)
{
  // Work and profile are the same object: there is nothing to take over.
  if (&work == &profile)
    return;
  TcNameValueList kept = work.Properties();
  bool withheld = false;
  for (const QString &name : PasswordNames()) {
    // A password counts as stored when the profile has it as a property or as a key of its
    // connection string; a Pwd key in the profile's string lets a newly typed Pwd through.
    const bool stored = !profile.Properties().Value(name).isEmpty() ||
                        !ConnectionStringValue(profile.ConnectionString(), name).isEmpty();
    if (!stored && !kept.Value(name).isEmpty()) {
      kept.SetValue(name, {});
      withheld = true;
    }
  }
  // All other values replace the profile's properties as a whole.
  profile.Properties() = kept;
  if (!withheld) {
    profile.SetConnectionString(work.ConnectionString());
    return;
  }
  // The working copy's connection string carries the typed password: the
  // profile's is made again from the values it keeps, or stays as it was.
  QString rebuilt;
  if (!m_typed.isEmpty())
    profile.SetConnectionString(WithLoginValues(m_typed, kept));
  else if (FindChildByType(ekScript, {}) && EvaluateConnectionString(kept, &rebuilt))
    profile.SetConnectionString(rebuilt);
}

// The named fields of the LOGON page, each once ignoring case, in page order.
QStringList TcConnectionBuilder::LoginFieldNames() const
{
  QStringList names;
  if (const TcMetaData *page = FindChildByType(ekObject, ParameterPageNames[eppLogon])) {
    for (TcBag *item : page->Items()) {
      const auto *field = dynamic_cast<const TcMetaData *>(item);
      if (field && field->Kind() == ekField && !field->Name().isEmpty() &&
          !names.contains(field->Name(), Qt::CaseInsensitive))
        names.append(field->Name());
    }
  }
  return names;
}

void TcConnectionBuilder::KeepTypedConnectionString()
{
  m_typed.clear();
  if (!m_profile || m_profile->ConnectionString().isEmpty() || !FindChildByType(ekScript, {}))
    return;
  const QString text = m_profile->ConnectionString();
  QString built;
  // A string equal to what the pieces make is a built one and is not kept.
  if (EvaluateConnectionString(m_profile->Properties(), &built) && built == text)
    return;
  // Typed only when the string says otherwise than the values would for a
  // setup field the login cannot fill (a server, say). A string that merely
  // differs in a piece keeps being built.
  const QStringList loginNames = LoginFieldNames();
  bool saysOtherwise = false;
  if (const TcMetaData *page = FindChildByType(ekObject, ParameterPageNames[eppSetup])) {
    for (TcBag *item : page->Items()) {
      const auto *field = dynamic_cast<const TcMetaData *>(item);
      // Server=db2 in the string, where the pieces give Server=db1 and Server is a setup field not
      // on the login page, marks the string typed; a key the string lacks never does.
      if (field && field->Kind() == ekField && !field->Name().isEmpty() &&
          !loginNames.contains(field->Name(), Qt::CaseInsensitive) &&
          !ConnectionStringValue(text, field->Name()).isEmpty() &&
          ConnectionStringValue(text, field->Name()) != ConnectionStringValue(built, field->Name()))
        saysOtherwise = true;
    }
  }
  if (!saysOtherwise)
    return;
  m_typed = text;
  // What the string says wins over a value the profile kept from before.
  for (const QString &name : loginNames) {
    const QString value = ConnectionStringValue(m_typed, name);
    if (!value.isEmpty())
      m_profile->Properties().SetValue(name, value);
  }
}

QString TcConnectionBuilder::WithLoginValues(const QString &connectionString,
                                             const TcNameValueList &properties) const
{
  const QStringList names = LoginFieldNames();
  // Each login field's value is compared exactly, case included, with the string's value for that
  // key.
  const bool changed = std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
    return properties.Value(name) != ConnectionStringValue(connectionString, name);
  });
  if (!changed)
    return connectionString;
  QString text;
  QStringList done;
  for (const AdoConnectionItem &item : AdoParseConnectionString(connectionString)) {
    const auto login = std::find_if(names.cbegin(), names.cend(), [&](const QString &name) {
      return item.key.trimmed().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (login == names.cend()) {
      QString value = item.value;
      // Items other than login fields are written back under their own key; a braced value is
      // braced again with each } doubled, so a}b becomes {a}}b}.
      text += item.key + u'=' + (item.braced ? u'{' + value.replace(u'}', u"}}"_s) + u'}' : value) + u';';
      continue;
    }
    // A key given twice is given once, where it first stood.
    if (done.contains(*login))
      continue;
    done.append(*login);
    // An empty value drops the key from the string.
    if (const QString value = properties.Value(*login); !value.isEmpty())
      text += item.key.trimmed() + u'=' + QuoteOdbcValue(value) + u';';
  }
  // Login fields the string did not have are appended at the end, in page order.
  for (const QString &name : names) {
    if (const QString value = properties.Value(name); !done.contains(name) && !value.isEmpty())
      text += name + u'=' + QuoteOdbcValue(value) + u';';
  }
  return text;
}
