#pragma once
// The connection-parameter form builder. A definition's FEATURE "LOGON" says
// which parameters make up a connection (its SETUP and LOGON pages of FIELD
// nodes) and how they become a connection string (its SCRIPT pieces). The
// builder turns a page into controls laid out top to bottom, stores every
// change in a connection profile, rebuilds the profile's connection string
// from the pieces and re-applies the parameters' ENABLED conditions.
//
// The builder knows controls only through TcParameterControl and the page they
// live on through TcParameterHost, so the whole of its logic runs without
// widgets; the window layer implements both over Qt.
#include "engine/definitions/MetaData.h"
#include "foundation/PreferenceLib.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

using namespace Qt::StringLiterals;

class TcPreference;

enum TeParameterPage : quint8 { eppSetup, eppLogon };
inline const QString ParameterPageNames[] = {u"SETUP"_s, u"LOGON"_s};
static_assert(std::size(ParameterPageNames) == eppLogon + 1);

enum TeParameterKind : quint8 {
  epaNone,
  epaCaption,
  epaDescription,
  epaLabel,
  epaEdit,
  epaComboBox,
  epaCheckBox,
  epaFile,
  epaFolder,
  epaMemo,
  epaButton,
  epaRadio,
  epaPassword,
  epaBevel
};
inline const QString ParameterKindNames[] = {
    QString(), u"CAPTION"_s, u"Description"_s, u"LABEL"_s,  u"EDIT"_s,  u"COMBOBOX"_s, u"CHECKBOX"_s,
    u"FILE"_s, u"FOLDER"_s,  u"MEMO"_s,        u"BUTTON"_s, u"RADIO"_s, u"PASSWORD"_s, u"BEVEL"_s,
};
static_assert(std::size(ParameterKindNames) == epaBevel + 1);

// Ignoring case; epaNone for any other name.
TeParameterKind ParameterKindOf(const QString &name);

// What a driver's "connect failed" leaves unsaid: each file parameter of the
// LOGON feature (TYPE FILE) whose value lies in a folder that does not exist,
// as a sentence naming the file and the folder. Empty when there is none.
QString FileParameterProblems(const TcMetaData *logonFeature, const TcNameValueList &properties);
// The files that file parameters of the LOGON feature name and that do not
// exist, though their folder does (a driver may make them on connecting).
QStringList MissingFileParameters(const TcMetaData *logonFeature, const TcNameValueList &properties);

// An edit's colour by its enabled state: disabled, enabled.
inline constexpr TColor ParameterEditColors[] = {clBtnFace, clWindow};

// One control as the builder sees it. Implementations report only what the
// user did: SetText, SetChecked and the item operations never raise OnChange.
class TcParameterControl
{
public:
  using Handler = std::function<void(TcParameterControl *control)>;

  TcParameterControl() = default;
  // Tells the builder that held it, so no dangling control stays in a list.
  virtual ~TcParameterControl();
  Q_DISABLE_COPY_MOVE(TcParameterControl)

  virtual TeParameterKind ParameterKind() const = 0;
  // A dialog's own list of fixed entries (the start-tool chooser): wired
  // through OnChange only, never filled from SQL.
  virtual bool IsExtended() const { return false; }

  virtual QString Text() const { return {}; }
  virtual void SetText(const QString &text) { Q_UNUSED(text); }
  // The caption of labels, check boxes and radio buttons.
  virtual void SetCaption(const QString &caption) { Q_UNUSED(caption); }
  virtual bool Checked() const { return false; }
  virtual void SetChecked(bool checked) { Q_UNUSED(checked); }
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetColor(TColor color) { Q_UNUSED(color); }

  // The height the control takes at its width; a wrapping label answers for
  // the width it is given.
  virtual int Height() const = 0;
  virtual int HeightForWidth(int width) const
  {
    Q_UNUSED(width);
    return Height();
  }
  virtual void SetGeometry(int left, int top, int width, int height) = 0;

  // The item list of a combo box.
  virtual void BeginUpdateItems() {}
  virtual void EndUpdateItems() {}
  virtual void ClearItems() {}
  virtual void AddItem(const QString &text) { Q_UNUSED(text); }
  virtual int ItemCount() const { return 0; }
  virtual QString ItemText(int index) const
  {
    Q_UNUSED(index);
    return {};
  }
  virtual int CurrentItem() const { return -1; }
  virtual void SetCurrentItem(int index) { Q_UNUSED(index); }

  // Removes the control from its page. It may be the sender of the change
  // being handled, so implementations hide it now and free it later.
  virtual void Release() = 0;

  // The FIELD node the control stands for (the control's Tag); null for a
  // dialog's own controls and separators. Not owned.
  TcMetaData *Node() const { return m_node; }
  void SetNode(TcMetaData *node) { m_node = node; }

  void SetOnChange(Handler handler) { m_onChange = std::move(handler); }
  void SetOnEnter(Handler handler) { m_onEnter = std::move(handler); }
  // Called once from the destructor.
  void SetOnGone(Handler handler) { m_onGone = std::move(handler); }
  // Drops every handler; the control reports nothing afterwards.
  void Detach();

  // For implementations: the user changed the value or left the control, or
  // entered it.
  void NotifyChange();
  void NotifyEnter();

private:
  TcMetaData *m_node = nullptr;
  Handler m_onChange;
  Handler m_onEnter;
  Handler m_onGone;
};

// The page the controls are placed on, and the form that holds it.
class TcParameterHost
{
public:
  virtual ~TcParameterHost() = default;
  // A new control of the kind on the page, owned by the page. Every kind the
  // builder places can be asked for.
  virtual TcParameterControl *CreateControl(TeParameterKind kind) = 0;
  virtual int Width() const = 0;
  // How much taller than designed the form is to be. Setting it again
  // replaces the earlier growth, so a rebuilt page does not grow it twice.
  virtual void SetFormGrowth(int pixels) = 0;
  // The control's place in the tab order of the page.
  virtual void SetTabPosition(TcParameterControl *control, int order) = 0;
};

class TcConnectionBuilder : public TcMetaData
{
public:
  using ChangeHandler = std::function<void(TcParameterControl *sender)>;

  explicit TcConnectionBuilder(TcBag *owner = nullptr);
  // Forgets the controls (which live with their page) and OnChange.
  ~TcConnectionBuilder() override;

  TC_DECLARE_CREATE(TcConnectionBuilder)

  // Not owned.
  TcPreference *Profile() const { return m_profile; }
  void SetProfile(TcPreference *profile) { m_profile = profile; }
  const QList<TcParameterControl *> &Controls() const { return m_controls; }
  const ChangeHandler &OnChange() const { return m_onChange; }
  void SetOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }
  bool AutoBuild() const { return m_autoBuild; }
  void SetAutoBuild(bool autoBuild) { m_autoBuild = autoBuild; }
  int TabCounter() const { return m_tabCounter; }

  int LabelLeft() const { return m_labelLeft; }
  int LabelWidth() const { return m_labelWidth; }
  int ControlLeft() const { return m_controlLeft; }
  int ControlWidth() const { return m_controlWidth; }
  int Gap() const { return m_gap; }
  int StartTop() const { return m_startTop; }
  void SetLayout(int labelLeft, int labelWidth, int controlLeft, int controlWidth, int gap, int startTop);

  // The controls built from the previous definition go first: their nodes
  // are part of the tree being replaced. A null node leaves the builder empty.
  void LoadDefinition(const TcMetaData *featureNode);

  // Builds the page's parameter controls from StartTop down and returns the
  // top below them. The controls of an earlier build are released first.
  int BuildControls(TeParameterPage page, TcParameterHost &host);
  // Places a control of the kind (a new one on host, appended to Controls, or
  // existingControl, which is only positioned and wired) and returns the top
  // below it. The dialogs place their own fixed controls through it.
  int PlaceControl(TeParameterKind kind, const QString &caption, const QString &value, TcMetaData *node,
                   TcParameterControl *existingControl, TcParameterHost &host, int heightHint, int top);

  // The handler wired to every parameter control and every placed control.
  void ValueChanged(TcParameterControl *sender);
  // OnEnter of a plain combo box.
  void ComboEnter(TcParameterControl *sender);
  // Fills the combo box with the first column of the field's SQL, run on a
  // connection of its own made from the profile's connection string. A
  // failure shows nothing: the items stay when the connection fails and stay
  // empty when the query fails. True when the query ran.
  bool FillComboFromSQL(TcParameterControl *comboBox, TcMetaData *fieldNode);
  // False while an enabled, required edit or combo box is empty.
  bool IsComplete() const;
  void ApplyEnabledRules();

  // The connection string the SCRIPT pieces make of these parameter values;
  // false (and messages on the nodes) when a piece fails.
  bool EvaluateConnectionString(const TcNameValueList &properties, QString *connectionString);
  // The profile properties that hold passwords: the names of the PASSWORD
  // fields of both pages and the connection-string keys "Pwd" and "Password".
  QStringList PasswordNames() const;
  // Takes the values a login accepted in the working copy into the profile it
  // was copied from. A password goes along only when the profile already holds
  // one; otherwise the profile's connection string is rebuilt from what it
  // keeps, so no typed password reaches it.
  void CommitLogin(const TcPreference &work, TcPreference &profile);

  // A profile whose connection string is not what the SCRIPT pieces make of
  // its values, and that says otherwise for a setup value the login cannot
  // fill (such as a server), was typed by hand: a login keeps that string and
  // sets only the login page's fields in it, each field starting from the
  // string's own value. Called after LoadDefinition, before BuildControls.
  void KeepTypedConnectionString();
  // The typed string a login works on; empty for a built one.
  const QString &TypedConnectionString() const { return m_typed; }
  // The connection string with each field of the login page set to its value
  // among properties, quoted as ODBC reads it back (an empty value drops the
  // key); every other item stays as written. Unchanged values leave the
  // string exactly as it was.
  QString WithLoginValues(const QString &connectionString, const TcNameValueList &properties) const;

private:
  QStringList LoginFieldNames() const;
  void Wire(TcParameterControl *control, bool enter);
  void Track(TcParameterControl *control);
  void ReleaseControls();
  void RebuildConnectionString();
  // Judged as a branch decision of the expression language: "True", "False"
  // (any case) and numbers decide; empty text is false, other text true.
  static bool ConditionHolds(const QString &text);

  TcPreference *m_profile = nullptr;
  QList<TcParameterControl *> m_controls;
  // Every control wired to this builder, placed or built, so that none of
  // them calls it after it is gone.
  QList<TcParameterControl *> m_wired;
  ChangeHandler m_onChange;
  int m_labelLeft = 0;
  int m_labelWidth = 0;
  int m_controlLeft = 0;
  int m_controlWidth = 0;
  int m_gap = 0;
  int m_startTop = 0;
  int m_tabCounter = 0;
  bool m_autoBuild = true;
  QString m_typed;
};
