#pragma once
// The preference store: built-in defaults, overlaid by the current user's
// registry, written back on Save. Entries are plain values, colours, fonts and
// connection profiles.
//
// Colours and fonts are plain records here (this layer has no Qt Gui); the
// windows convert them to QColor and QFont.
#include "foundation/ObjectLib.h"
#include "foundation/Vocabulary.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

// A colour as the registry stores it: 0x00BBGGRR for an RGB colour; with the
// high bit set, a system colour whose low byte is the system colour index.
using TColor = quint32;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
// The control's own default colour.
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

// The colour's standard identifier ("clWindow", "clBlue", ...), else "$"
// and eight upper-case hexadecimal digits.
QString ColorToText(TColor color);
// Accepts an identifier (any letter case), "$" or "0x" with up to eight
// hexadecimal digits, or a decimal number; nothing for other texts.
std::optional<TColor> TextToColor(const QString &text);
// The colour as 0x00BBGGRR, system colours resolved through the standard
// default palette.
TColor ColorToRgb(TColor color);

// A font's style, as flags.
enum TeFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TcFont final
{
  // The platform's defaults for a new font.
  QString Name = u"MS Sans Serif"_s;
  int Charset = 1;  // 1 the default character set, 0 ANSI
  int Height = -11; // pixels; negative as the platform counts character height
  TColor Color = clWindowText;
  int Pitch = 0; // 0 default, 1 fixed, 2 variable (also the RTF pitch code)
  int Style = 0; // TeFontStyle flags

  // Points at 96 pixels per inch.
  int Size() const;
  void SetSize(int points);
  bool operator==(const TcFont &) const = default;
};

// name=value lines whose names are compared ignoring letter case. Setting an
// empty value removes the line.
class TcNameValueList final
{
public:
  int Count() const { return m_lines.size(); }
  QString NameAt(int index) const;
  QString ValueAt(int index) const;
  int IndexOfName(const QString &name) const;
  QString Value(const QString &name) const;
  void SetValue(const QString &name, const QString &value);
  void Clear() { m_lines.clear(); }
  const QStringList &Lines() const { return m_lines; }
  // One line per entry, separated by line breaks.
  QString Text() const;
  void SetText(const QString &text);
  bool operator==(const TcNameValueList &) const = default;

private:
  QStringList m_lines;
};

// ---- The preferences
//
// One constant per preference: its name and, by kind, its built-in default
// and how its text reads. Readers name a preference by its constant and read
// it through the typed accessor of its kind (TcPreferenceList::GetPrefSwitch,
// GetPrefInteger, GetPrefColor, GetPrefFont), so that a name, its default and
// its reading are written once. The defaults tables below list the constants.

// How a switch reads its text; each switch keeps the reading it has always
// had, which the Preferences window shares.
enum class TeSwitchReading : quint8 {
  OnlyTrue,    // on only when the text is exactly "TRUE"
  UnlessFalse, // on unless the text is exactly "FALSE": a missing entry is on
  AnyCaseTrue, // on when the text is "TRUE" in any letter case
};

struct TcSwitchPreference
{
  const char *Name;
  TeSwitchReading Reading;
};
struct TcNumberPreference
{
  const char *Name;
  // The number read when the text is no number; an entry of NumberDefaults
  // also starts as this number.
  int Default;
};
struct TcColorPreference
{
  const char *Name;
  // Also the colour read when the text names no colour.
  TColor Color;
};
struct TcFontPreference
{
  const char *Name;
  int Charset;
  int Height;
  const char *Face;
};

// Colours.
inline constexpr TcColorPreference PrefGraphNode{"Graph Node", 0x00FF9D9D};
inline constexpr TcColorPreference PrefFixedGraphNode{"Fixed Graph Node", clBlue};
inline constexpr TcColorPreference PrefSelectedGraphNode{"Selected Graph Node", 0x00BBFFFF};
inline constexpr TcColorPreference PrefDependencyGraphNode{"Dependency Graph Node", 0x00C4FFC4};
inline constexpr TcColorPreference PrefShadowGraphNode{"Shadow Graph Node", clWhite};
inline constexpr TcColorPreference PrefGraphBackgroundColor{"Graph Background Color", clWhite};
inline constexpr TcColorPreference PrefToDependencyGraphNode{"To Dependency Graph Node", 0x00AEC9FF};
inline constexpr TcColorPreference PrefMetaEditorListStripeColor{"Meta Editor List Stripe Color", 0x008080FF};
inline constexpr TcColorPreference PrefSyntaxKeyword{"Syntax Hilighting: Keyword", 0x008000FF};
inline constexpr TcColorPreference PrefSyntaxDatatype{"Syntax Hilighting: Datatype", clPurple};
inline constexpr TcColorPreference PrefSyntaxFunction{"Syntax Hilighting: Function", clGreen};
inline constexpr TcColorPreference PrefSyntaxMark{"Syntax Hilighting: Mark", 0x004080FF};
inline constexpr TcColorPreference PrefSyntaxComment{"Syntax Hilighting: Comment", clGray};
inline constexpr TcColorPreference PrefConsoleBackgroundColor{"Console Background Color", clWindow};
inline constexpr TcColorPreference PrefGridBackgroundColor{"Grid Background Color", clWindow};
inline constexpr TcColorPreference PrefGridSelectedColumnColor{"Grid Selected Column Color", 0x00BFFFBF};
inline constexpr TcColorPreference PrefGridSelectionColor{"Grid Selection Color", 0x00E9D1D1};
inline constexpr TcColorPreference PrefGridSelectedLineColor{"Grid Selected Line Color", 0x00FFF0F0};
inline constexpr TcColorPreference PrefQueryGridBackgroundColor{"Query Grid Background Color", clWindow};
inline constexpr TcColorPreference PrefQueryGridSelectedColumnColor{"Query Grid Selected Column Color",
                                                                    0x00BFFFBF};
inline constexpr TcColorPreference PrefQueryGridSelectionColor{"Query Grid Selection Color", 0x00E9D1D1};
inline constexpr TcColorPreference PrefQueryGridSelectedLineColor{"Query Grid Selected Line Color",
                                                                  0x00FFF0F0};
inline constexpr TcColorPreference PrefSessionGridBackgroundColor{"Session Grid Background Color", clWindow};
inline constexpr TcColorPreference PrefEditorRequiredFieldColor{"Editor Required Field Color", 0x00C8FBFB};

// Switches. The first five start as "TRUE" (SwitchDefaults); the others have
// no built-in entry.
inline constexpr TcSwitchPreference PrefObjectShowName{"Object: Show Name", TeSwitchReading::UnlessFalse};
inline constexpr TcSwitchPreference PrefObjectShowDependencies{"Object: Show Dependencies",
                                                               TeSwitchReading::UnlessFalse};
inline constexpr TcSwitchPreference PrefShowGraph{"Show Graph", TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefWrapText{"Wrap Text", TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefEnableSyntaxHighlighting{"Enable Syntax Highlighting",
                                                                 TeSwitchReading::UnlessFalse};
inline constexpr TcSwitchPreference PrefRefreshSchemaCache{"Refresh Schema Cache", TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefReloadObjectBeforeEdits{"Reload Object before Edits",
                                                                TeSwitchReading::AnyCaseTrue};
inline constexpr TcSwitchPreference PrefSqlConsoleWrapText{"SQL Console Wrap Text",
                                                           TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefSqlConsoleWrapOutput{"SQL Console Wrap Output",
                                                             TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefTransactionAutoCommit{"Transaction AutoCommit",
                                                              TeSwitchReading::UnlessFalse};
inline constexpr TcSwitchPreference PrefSessionEnabledTimer{"Session Enabled Timer",
                                                            TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefSqlLogVisible{"SQL Log Window (Visible)", TeSwitchReading::OnlyTrue};
inline constexpr TcSwitchPreference PrefUserConnectionWizard{"User Connection Wizard",
                                                             TeSwitchReading::UnlessFalse};

// Numbers. Only "SQL Console Field Width" has a built-in entry; the three
// "Connection Form" entries start as "TRUE" (SwitchDefaults), which reads as
// their Default. Where a reader has a fallback of its own (the SQL log keeps
// its size and place), it reads GetPrefNumber and the Default is 0.
inline constexpr TcNumberPreference PrefSqlConsoleFieldWidth{"SQL Console Field Width", 240};
inline constexpr TcNumberPreference PrefConnectionFormWidth{"Connection Form (Width)", 300};
inline constexpr TcNumberPreference PrefConnectionFormHeight{"Connection Form (Height)", 200};
inline constexpr TcNumberPreference PrefConnectionFormDisplayType{"Connection Form (Display Type)",
                                                                  0}; // large icons
inline constexpr TcNumberPreference PrefMdiWindowWidth{"MDI Window (Width)", 1000};
inline constexpr TcNumberPreference PrefMdiWindowHeight{"MDI Window (Height)", 700};
inline constexpr TcNumberPreference PrefMdiWindowState{"MDI Window (State)", 0}; // 1 maximised
inline constexpr TcNumberPreference PrefSqlLogX{"SQL Log Window (X)", 0};
inline constexpr TcNumberPreference PrefSqlLogY{"SQL Log Window (Y)", 0};
inline constexpr TcNumberPreference PrefSqlLogWidth{"SQL Log Window (Width)", 0};
inline constexpr TcNumberPreference PrefSqlLogHeight{"SQL Log Window (Height)", 0};
inline constexpr TcNumberPreference PrefObjectEditorWidth{"Object Editor (Width)", 500};
inline constexpr TcNumberPreference PrefObjectEditorHeight{"Object Editor (Height)", 500};
inline constexpr TcNumberPreference PrefSessionTimeInterval{"Session Time Interval", 60}; // seconds
// The size the user last gave a tool window of each kind (by TeToolKind),
// and whether he had it maximised (1); no entry before he sized one.
inline constexpr TcNumberPreference PrefToolWindowWidth[ToolKindCount] = {
    {"Schema Explorer Window (Width)", 0},
    {"SQL Console Window (Width)", 0},
    {"Query Builder Window (Width)", 0},
    {"Session Manager Window (Width)", 0},
    {"Saved Queries Window (Width)", 0}};
inline constexpr TcNumberPreference PrefToolWindowHeight[ToolKindCount] = {
    {"Schema Explorer Window (Height)", 0},
    {"SQL Console Window (Height)", 0},
    {"Query Builder Window (Height)", 0},
    {"Session Manager Window (Height)", 0},
    {"Saved Queries Window (Height)", 0}};
inline constexpr TcNumberPreference PrefToolWindowState[ToolKindCount] = {
    {"Schema Explorer Window (State)", 0},
    {"SQL Console Window (State)", 0},
    {"Query Builder Window (State)", 0},
    {"Session Manager Window (State)", 0},
    {"Saved Queries Window (State)", 0}};

// Fonts; charset 1 is the default character set, 0 ANSI; height in pixels,
// negative as the platform counts character height.
inline constexpr TcFontPreference PrefErrorFont{"Error Font", 1, -11, "MS Sans Serif"};
inline constexpr TcFontPreference PrefGraphNodeFont{"Graph Node Font", 0, -9, "Arial"};
inline constexpr TcFontPreference PrefObjectHeaderFont{"Object Header Font", 0, -11, "Arial"};
inline constexpr TcFontPreference PrefObjectTextFont{"Object Text Font", 0, -11, "Courier New"};
inline constexpr TcFontPreference PrefSqlConsoleFont{"SQL Console & SQL Plan Console Font", 1, -11,
                                                     "Courier New"};
inline constexpr TcFontPreference PrefSqlConsoleGridFont{"SQL Console Grid Font", 0, -11, "Arial"};
inline constexpr TcFontPreference PrefGraphNodeShadowFont{"Graph Node Shadow Font", 0, -9, "Arial"};
inline constexpr TcFontPreference PrefSessionGridFont{"Session Grid Font", 0, -11, "Arial"};

inline constexpr TcColorPreference ColorDefaults[] = {
    PrefGraphNode,
    PrefFixedGraphNode,
    PrefSelectedGraphNode,
    PrefDependencyGraphNode,
    PrefShadowGraphNode,
    PrefGraphBackgroundColor,
    PrefToDependencyGraphNode,
    PrefMetaEditorListStripeColor,
    PrefSyntaxKeyword,
    PrefSyntaxDatatype,
    PrefSyntaxFunction,
    PrefSyntaxMark,
    PrefSyntaxComment,
    PrefConsoleBackgroundColor,
    PrefGridBackgroundColor,
    PrefGridSelectedColumnColor,
    PrefGridSelectionColor,
    PrefGridSelectedLineColor,
    PrefQueryGridBackgroundColor,
    PrefQueryGridSelectedColumnColor,
    PrefQueryGridSelectionColor,
    PrefQueryGridSelectedLineColor,
    PrefSessionGridBackgroundColor,
    PrefEditorRequiredFieldColor,
};

// VALUE entries that start as "TRUE".
inline constexpr const char *SwitchDefaults[] = {
    PrefObjectShowName.Name,
    PrefObjectShowDependencies.Name,
    PrefShowGraph.Name,
    PrefWrapText.Name,
    PrefConnectionFormWidth.Name,
    PrefConnectionFormHeight.Name,
    PrefConnectionFormDisplayType.Name,
    PrefEnableSyntaxHighlighting.Name,
};

inline constexpr TcNumberPreference NumberDefaults[] = {
    PrefSqlConsoleFieldWidth,
};

inline constexpr TcFontPreference FontDefaults[] = {
    PrefErrorFont,      PrefGraphNodeFont,      PrefObjectHeaderFont,    PrefObjectTextFont,
    PrefSqlConsoleFont, PrefSqlConsoleGridFont, PrefGraphNodeShadowFont, PrefSessionGridFont,
};

class TcPreferenceList;

// A preference text as a decimal number, spaces around it allowed; none when
// it is no number.
std::optional<int> PreferenceNumber(const QString &text);

class TcPreference : public TcObject
{
public:
  explicit TcPreference(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcPreference)
  void Clear() override;
  // Copies the entry, not its registry bookkeeping: a copy is a new entry.
  void Assign(const TcObject *source) override;

  // Kind 0, start tool 0, no description, parameters or connection string.
  void ResetFields();

  TePreferenceKind PrefKind() const { return m_prefKind; }
  void SetPrefKind(TePreferenceKind kind) { m_prefKind = kind; }
  TcFont &Font() { return m_font; }
  const TcFont &Font() const { return m_font; }
  const QString &MetaFile() const { return m_metaFile; }
  void SetMetaFile(const QString &path) { m_metaFile = path; }
  bool IsTrue() const { return m_isTrue; }
  void SetIsTrue(bool isTrue) { m_isTrue = isTrue; }
  TeToolKind DefaultForm() const { return m_defaultForm; }
  void SetDefaultForm(TeToolKind kind) { m_defaultForm = kind; }
  const QString &Description() const { return m_description; }
  void SetDescription(const QString &description) { m_description = description; }
  TcNameValueList &Properties() { return m_properties; }
  const TcNameValueList &Properties() const { return m_properties; }
  const QString &ConnectionString() const { return m_connectionString; }
  void SetConnectionString(const QString &text) { m_connectionString = text; }

  // The parameter "LOGINPROMPT" is exactly "TRUE".
  bool GetLoginPrompt() const;
  void SetLoginPrompt(bool prompt);

  // Position among the FONT entries of the owning store; -1 for other kinds
  // and entries outside a store.
  int FontIndex() const;
  // "{\f<i>\cf<i>\fs<2 x points> %s}": the caller puts its RTF text in place
  // of the "%s".
  QString RtfFontFormat() const;

  // Why the profile could not be read from the registry; empty when it was.
  // Save leaves such a profile's key as it is. The windows clear it once the
  // user has accepted an edit of the profile.
  const QString &LoadError() const { return m_loadError; }
  void SetLoadError(const QString &error) { m_loadError = error; }

private:
  friend class TcPreferenceList;

  TePreferenceKind m_prefKind = epkNone;
  TcFont m_font;
  QString m_metaFile;
  bool m_isTrue = false;
  TeToolKind m_defaultForm = etlSchemaExplorer;
  QString m_description;
  TcNameValueList m_properties;
  QString m_connectionString;
  // The registry key a profile was read from or last written to.
  QString m_storedName;
  QString m_loadError;
};

class TcPreferenceList : public TcObject
{
public:
  // Shows the Preferences window on a copy of the store; true when the user
  // accepted. The windows install it.
  using EditHook = std::function<bool(TcPreferenceList &copy)>;

  // Loads the defaults, then the registry.
  explicit TcPreferenceList(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcPreferenceList)
  // Only a connection profile is removed; its key goes with the next Save.
  // -1 for any other entry.
  int Remove(TcBag *item) override;
  // Also carries the registry bookkeeping of the profiles.
  void Assign(const TcObject *source) override;
  // The first entry of that kind whose name equals the name exactly.
  virtual TcPreference *FindPreference(const QString &name, TePreferenceKind kind) const;

  TcPreference *AddPreference(const QString &name, TePreferenceKind kind);
  TcPreference *PreferenceAt(int index) const;

  // Each accessor adds an empty entry when the name has none. Readers use
  // the typed accessors further down; these serve the Preferences window,
  // which goes through every entry.
  QString GetPrefValue(const QString &name);
  void SetPrefValue(const QString &name, const QString &text);
  int GetPrefInteger(const QString &name);
  void SetPrefInteger(const QString &name, int number);
  // A colour text that names no colour gives the built-in default of the
  // name, else clDefault.
  TColor GetPrefColor(const QString &name);
  void SetPrefColor(const QString &name, TColor color);
  TcFont &GetPrefFont(const QString &name);
  void SetPrefFont(const QString &name, const TcFont &font);
  QString GetPrefRtfFont(const QString &name);

  // ---- typed accessors, by the constants above
  bool GetPrefSwitch(const TcSwitchPreference &preference);
  // Stores "TRUE" or "FALSE".
  void SetPrefSwitch(const TcSwitchPreference &preference, bool on);
  // The number, or the preference's Default when the text is no number.
  int GetPrefInteger(const TcNumberPreference &preference);
  // The number; none when the text is no number.
  std::optional<int> GetPrefNumber(const TcNumberPreference &preference);
  void SetPrefInteger(const TcNumberPreference &preference, int number);
  TColor GetPrefColor(const TcColorPreference &preference);
  TcFont &GetPrefFont(const TcFontPreference &preference);
  QString GetPrefRtfFont(const TcFontPreference &preference);

  void LoadDefaults();
  void Load();
  // Raises TcException when the settings cannot be written.
  void Save();
  bool Edit();
  static void SetEditHook(EditHook hook);
  // Whether a Preferences window is installed to edit the list.
  static bool CanEdit();

  const QStringList &DeletedConnections() const { return m_deletedConnections; }
  // What the last Load could not read, one message per profile or font.
  const QStringList &LoadErrors() const { return m_loadErrors; }

private:
  TcPreference *Entry(const QString &name, TePreferenceKind kind);
  void LoadConnections();
  void LoadFonts();
  void LoadValues(const QString &key, TePreferenceKind kind);

  QStringList m_deletedConnections;
  QStringList m_loadErrors;
};

// False only for a profile whose definition document is missing.
bool ConnectionFileExists(const TcPreference *entry);

// The RTF document start for the RtfFontFormat templates of the store's fonts;
// the caller appends the body and the closing brace.
QString BuildRtfHeader(const TcPreferenceList *store);
