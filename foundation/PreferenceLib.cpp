/*
 * Keeps the program's preferences (plain values, colours, fonts and connection profiles) as
 * TcPreference children of a TcPreferenceList, read from and written to the registry. Construction
 * calls Load, which builds the built-in defaults and then overlays what the registry holds, so
 * later registry values replace defaults through Entry. The getters find an entry by name and kind
 * or append one, so reading a name that is not there adds it. Save writes every entry back,
 * protecting connection secrets first and deleting the keys of removed or renamed profiles. Edit
 * hands a copy to one shared hook and saves only when the hook accepts; RTF helpers number fonts
 * the same way FontIndex does.
 */
#include "foundation/PreferenceLib.h"

#include "platform/Exception.h"
#include "platform/Protect.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString ValuesKey = u"Values"_s;
const QString ColorsKey = u"Colors"_s;
const QString FontsKey = u"Fonts"_s;
const QString ConnectionsKey = u"Connections"_s;
// Kept inside a connection's properties, not as a registry value of its own; read and written
// through GetLoginPrompt and SetLoginPrompt.
const QString LoginPromptName = u"LOGINPROMPT"_s;

constexpr TColor rgb(int red, int green, int blue)
{
  // Red goes in the low byte, green in the next and blue in bits 16 to 23, so rgb(10, 36, 106) is
  // 10 | 36 << 8 | 106 << 16; ColorToRgb and BuildRtfHeader read the bytes back in that order.
  return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}

struct ColorIdent
{
  TColor Color;
  const char *Name;
};

// ColorToText returns the first name whose value matches, so where two names share a value the
// earlier one is written; TextToColor accepts every name here.
constexpr ColorIdent ColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// The standard default palette, by system colour index.
constexpr TColor SystemPalette[] = {
    rgb(212, 208, 200), // scroll bar
    rgb(58, 110, 165),  // background
    rgb(10, 36, 106),   // active caption
    rgb(128, 128, 128), // inactive caption
    rgb(212, 208, 200), // menu
    rgb(255, 255, 255), // window
    rgb(0, 0, 0),       // window frame
    rgb(0, 0, 0),       // menu text
    rgb(0, 0, 0),       // window text
    rgb(255, 255, 255), // caption text
    rgb(212, 208, 200), // active border
    rgb(212, 208, 200), // inactive border
    rgb(128, 128, 128), // application workspace
    rgb(10, 36, 106),   // highlight
    rgb(255, 255, 255), // highlight text
    rgb(212, 208, 200), // button face
    rgb(128, 128, 128), // button shadow
    rgb(128, 128, 128), // grey text
    rgb(0, 0, 0),       // button text
    rgb(212, 208, 200), // inactive caption text
    rgb(255, 255, 255), // button highlight
    rgb(64, 64, 64),    // 3D dark shadow
    rgb(212, 208, 200), // 3D light
    rgb(0, 0, 0),       // info text
    rgb(255, 255, 225), // info background
    rgb(0, 0, 0),       // (unused index)
    rgb(0, 0, 128),     // hot light
    rgb(166, 202, 240), // gradient active caption
    rgb(192, 192, 192), // gradient inactive caption
    rgb(49, 106, 197),  // menu highlight
    rgb(236, 233, 216), // menu bar
};

QString latin(const char *text)
{
  return QString::fromLatin1(text);
}

// Face names go into an RTF font table.
QString rtfEscaped(const QString &text)
{
  // Each backslash or brace gets a backslash in front, so "A{b}" becomes "A\{b\}" and a face name
  // cannot end the font table entry early.
  QString escaped;
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
      escaped += QLatin1Char('\\');
    escaped += c;
  }
  return escaped;
}

TcPreference *asPreference(TcBag *item)
{
  // Null both for empty references and for items that are not preferences, so callers can skip
  // either with one test.
  return dynamic_cast<TcPreference *>(item);
}

QString parameterValueName(const QString &name)
{
  // LoadConnections reverses this by dropping the first and last character of a value name, so
  // "[User]" reads back as the parameter "User".
  return QLatin1Char('[') + name + QLatin1Char(']');
}

QString openStored(const QString &valueName, const QString &stored)
{
  QString error;
  const std::optional<QString> clear = TcProtect::Unprotect(stored, &error);
  if (!clear)
    throw TcException(u"the value \"%1\" cannot be opened: %2"_s.arg(valueName, error));
  return *clear;
}

TcPreferenceList::EditHook &editHook()
{
  // One hook shared by every TcPreferenceList, built on first use.
  static TcPreferenceList::EditHook hook;
  return hook;
}

} // namespace

// ---------------------------------------------------------------- colours

QString ColorToText(TColor color)
{
  for (const ColorIdent &ident : ColorIdents) {
    if (ident.Color == color)
      return latin(ident.Name);
  }
  // Unnamed colours become "$" and eight upper-case hex digits, so 0x00FF8000 is written
  // "$00FF8000"; TextToColor reads that form back.
  return u"$%1"_s.arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<TColor> TextToColor(const QString &text)
{
  // Accepts a colour name in any case, "$" or "0x" with one to eight hex digits, or a decimal
  // integer, all after trimming: " clRed " gives clRed, "0x1F" gives 31, "255" gives 255 and "red"
  // gives nullopt.
  const QString trimmed = text.trimmed();
  for (const ColorIdent &ident : ColorIdents) {
    if (trimmed.compare(latin(ident.Name), Qt::CaseInsensitive) == 0)
      return ident.Color;
  }
  static const QRegularExpression hex(u"^(?:\\$|0[xX])([0-9A-Fa-f]{1,8})$"_s);
  if (const QRegularExpressionMatch match = hex.match(trimmed); match.hasMatch())
    return TColor(match.captured(1).toUInt(nullptr, 16));
  bool ok = false;
  // A negative decimal is converted to TColor as it stands, so it yields a large unsigned value.
  const int number = trimmed.toInt(&ok, 10);
  if (ok)
    return TColor(number);
  return std::nullopt;
}

TColor ColorToRgb(TColor color)
{
  // A system colour's low byte indexes SystemPalette; a low byte of 3 gives the fourth entry, and
  // any byte past the table's end gives clBlack.
  if (color & clSystemColor) {
    const TColor index = color & 0xFF;
    return index < std::size(SystemPalette) ? SystemPalette[index] : clBlack;
  }
  // Other colours keep only their red, green and blue bytes.
  return color & 0x00FFFFFF;
}

// ---------------------------------------------------------------- TcFont

int TcFont::Size() const
{
  // Height holds the negative pixel height at 96 pixels per inch, so Height -16 gives 16 * 72 / 96
  // = 12 points, and SetSize(12) stores -16.
  return int(std::lround(-Height * 72.0 / 96.0));
}

void TcFont::SetSize(int points)
{
  Height = -int(std::lround(points * 96.0 / 72.0));
}

// ---------------------------------------------------------------- TcNameValueList

QString TcNameValueList::NameAt(int index) const
{
  const QString &line = m_lines.at(index);
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  // A line without '=' has an empty name and value; IndexOfName refuses such lines, so they never
  // match a lookup.
  return equals < 0 ? QString() : line.left(equals);
}

QString TcNameValueList::ValueAt(int index) const
{
  const QString &line = m_lines.at(index);
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  return equals < 0 ? QString() : line.mid(equals + 1);
}

int TcNameValueList::IndexOfName(const QString &name) const
{
  for (int i = 0; i < m_lines.size(); ++i) {
    // Names match in any case; the '=' test keeps a line with no '=' (empty NameAt) from matching
    // a search for the empty name.
    if (NameAt(i).compare(name, Qt::CaseInsensitive) == 0 && m_lines.at(i).contains(QLatin1Char('=')))
      return i;
  }
  return -1;
}

QString TcNameValueList::Value(const QString &name) const
{
  const int index = IndexOfName(name);
  return index < 0 ? QString() : ValueAt(index);
}

void TcNameValueList::SetValue(const QString &name, const QString &value)
{
  const int index = IndexOfName(name);
  // An empty value deletes the pair instead of storing "name=", so SetValue("A", "") on "A=1"
  // removes the line and a later Value("A") is empty either way.
  if (value.isEmpty()) {
    if (index >= 0)
      m_lines.removeAt(index);
    return;
  }
  const QString line = name + QLatin1Char('=') + value;
  // An existing pair is rewritten in place with the name as given now, so its position is kept and
  // its case follows the latest call.
  if (index >= 0)
    m_lines[index] = line;
  else
    m_lines.append(line);
}

QString TcNameValueList::Text() const
{
  return m_lines.join(QLatin1Char('\n'));
}

void TcNameValueList::SetText(const QString &text)
{
  static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
  // Any of the three line-break forms splits, so text from any platform reads the same; one
  // trailing empty line, left by a final break, is dropped.
  m_lines = text.split(lineBreak);
  if (!m_lines.isEmpty() && m_lines.last().isEmpty())
    m_lines.removeLast();
}

// ---------------------------------------------------------------- TcPreference

TcPreference::TcPreference(TcBag *owner) : TcObject(owner)
{
  ResetFields();
}

void TcPreference::Clear()
{
  // The base Clear frees the children and resets kind, name and value; ResetFields then resets the
  // preference fields it covers.
  TcObject::Clear();
  ResetFields();
}

void TcPreference::ResetFields()
{
  m_prefKind = epkNone;
  m_defaultForm = etlSchemaExplorer;
  m_description.clear();
  m_properties.Clear();
  m_connectionString.clear();
}

void TcPreference::Assign(const TcObject *source)
{
  TcObject::Assign(source);
  const auto *other = dynamic_cast<const TcPreference *>(source);
  // The base Assign has already copied kind, name, value and children, so a source that is not a
  // preference, or this object itself, needs nothing more; the stored name and load error are left
  // to TcPreferenceList::Assign.
  if (!other || other == this)
    return;
  m_prefKind = other->m_prefKind;
  m_metaFile = other->m_metaFile;
  m_isTrue = other->m_isTrue;
  m_defaultForm = other->m_defaultForm;
  m_description = other->m_description;
  m_font = other->m_font;
  m_properties = other->m_properties;
  m_connectionString = other->m_connectionString;
}

bool TcPreference::GetLoginPrompt() const
{
  // Only the exact true text of BooleanNames counts; any other spelling or an absent property
  // reads as false.
  return m_properties.Value(LoginPromptName) == BooleanNames[1];
}

void TcPreference::SetLoginPrompt(bool prompt)
{
  m_properties.SetValue(LoginPromptName, BooleanNames[prompt ? 1 : 0]);
}

int TcPreference::FontIndex() const
{
  // The position among the font entries of the owning list, counted in list order and skipping
  // other kinds exactly as BuildRtfHeader does, so it matches that header's font and colour
  // numbering; -1 when this is not a font or its owner is not a TcPreferenceList.
  const auto *store = dynamic_cast<const TcPreferenceList *>(OwnerLink());
  if (m_prefKind != epkFont || !store)
    return -1;
  int index = 0;
  for (TcBag *item : store->Items()) {
    const TcPreference *entry = asPreference(item);
    if (entry == this)
      return index;
    if (entry && entry->m_prefKind == epkFont)
      ++index;
  }
  return -1;
}

QString TcPreference::RtfFontFormat() const
{
  const int index = FontIndex();
  // " %s}" is appended after arg so its "%s" stays literal for later filling; font index 2 at 10
  // points gives "{\f2\cf2\fs20 %s}", since RTF font sizes are in half points.
  return u"{\\f%1\\cf%1\\fs%2"_s.arg(index).arg(m_font.Size() * 2) + u" %s}"_s;
}

// ---------------------------------------------------------------- TcPreferenceList

TcPreferenceList::TcPreferenceList(TcBag *owner) : TcObject(owner)
{
  // Constructing a list always reads the registry, including the temporary copy that Edit makes.
  Load();
}

int TcPreferenceList::Remove(TcBag *item)
{
  TcPreference *entry = asPreference(item);
  // Only connection profiles held by this list can be removed; for anything else the list is
  // unchanged and -1 comes back.
  if (!entry || entry->m_prefKind != epkConnection || IndexOf(entry) < 0)
    return -1;
  // The names are recorded before the base Remove frees the entry; Save later deletes their
  // registry keys.
  m_deletedConnections.append(entry->Name());
  // A profile renamed since it was stored leaves its former key too.
  if (!entry->m_storedName.isEmpty() && entry->m_storedName != entry->Name())
    m_deletedConnections.append(entry->m_storedName);
  return TcObject::Remove(entry);
}

void TcPreferenceList::Assign(const TcObject *source)
{
  TcObject::Assign(source);
  const auto *other = dynamic_cast<const TcPreferenceList *>(source);
  // Stored names and load errors are copied pairwise by index, which holds because the base Assign
  // has just rebuilt the children in the source's order; with differing counts the copy is
  // skipped.
  if (!other || other == this || other->GetCount() != GetCount())
    return;
  for (int i = 0; i < GetCount(); ++i) {
    TcPreference *target = PreferenceAt(i);
    const TcPreference *from = other->PreferenceAt(i);
    if (target && from) {
      target->m_storedName = from->m_storedName;
      target->m_loadError = from->m_loadError;
    }
  }
}

TcPreference *TcPreferenceList::FindPreference(const QString &name, TePreferenceKind kind) const
{
  for (TcBag *item : Items()) {
    TcPreference *entry = asPreference(item);
    // Names compare case-sensitively and must share the kind, so a value and a colour with one
    // name are separate entries; the first in list order wins.
    if (entry && entry->m_prefKind == kind && entry->Name() == name)
      return entry;
  }
  return nullptr;
}

TcPreference *TcPreferenceList::AddPreference(const QString &name, TePreferenceKind kind)
{
  // Built with this list as owner before Add, since Add does not set the owner and FontIndex needs
  // it.
  auto *entry = new TcPreference(this);
  entry->SetName(name);
  entry->SetPrefKind(kind);
  Add(entry);
  return entry;
}

TcPreference *TcPreferenceList::PreferenceAt(int index) const
{
  return ItemAs<TcPreference>(index);
}

TcPreference *TcPreferenceList::Entry(const QString &name, TePreferenceKind kind)
{
  TcPreference *entry = FindPreference(name, kind);
  // Reads therefore create entries: an unknown name gets an empty entry, which Save then writes
  // like any other.
  return entry ? entry : AddPreference(name, kind);
}

QString TcPreferenceList::GetPrefValue(const QString &name)
{
  return Entry(name, epkValue)->GetValue();
}

void TcPreferenceList::SetPrefValue(const QString &name, const QString &text)
{
  Entry(name, epkValue)->SetValue(text);
}

std::optional<int> PreferenceNumber(const QString &text)
{
  bool ok = false;
  // Trimmed decimal only: "12 " gives 12, while "0x10", empty text or a number outside int range
  // give nullopt.
  const int number = text.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(number) : std::nullopt;
}

int TcPreferenceList::GetPrefInteger(const QString &name)
{
  return PreferenceNumber(GetPrefValue(name)).value_or(0);
}

void TcPreferenceList::SetPrefInteger(const QString &name, int number)
{
  SetPrefValue(name, QString::number(number));
}

TColor TcPreferenceList::GetPrefColor(const QString &name)
{
  // An entry that is new or unparsable falls back to the built-in ColorDefaults entry of that
  // exact name, and then to clDefault.
  if (const std::optional<TColor> color = TextToColor(Entry(name, epkColor)->GetValue()))
    return *color;
  for (const TcColorPreference &entry : ColorDefaults) {
    if (name == latin(entry.Name))
      return entry.Color;
  }
  return clDefault;
}

void TcPreferenceList::SetPrefColor(const QString &name, TColor color)
{
  Entry(name, epkColor)->SetValue(ColorToText(color));
}

TcFont &TcPreferenceList::GetPrefFont(const QString &name)
{
  // The reference points into the entry's own font, so changes made through it are what Save
  // writes.
  return Entry(name, epkFont)->Font();
}

void TcPreferenceList::SetPrefFont(const QString &name, const TcFont &font)
{
  Entry(name, epkFont)->Font() = font;
}

QString TcPreferenceList::GetPrefRtfFont(const QString &name)
{
  return Entry(name, epkFont)->RtfFontFormat();
}

bool TcPreferenceList::GetPrefSwitch(const TcSwitchPreference &preference)
{
  const QString text = GetPrefValue(latin(preference.Name));
  switch (preference.Reading) {
  case TeSwitchReading::OnlyTrue:
    return text == BooleanNames[1];
  case TeSwitchReading::UnlessFalse:
    // Anything except the exact false text counts as on, so an empty or new entry reads as on;
    // OnlyTrue reads the same entry as off.
    return text != BooleanNames[0];
  case TeSwitchReading::AnyCaseTrue:
    return text.compare(BooleanNames[1], Qt::CaseInsensitive) == 0;
  }
  // Reached only for a Reading outside the three cases.
  return false;
}

void TcPreferenceList::SetPrefSwitch(const TcSwitchPreference &preference, bool on)
{
  SetPrefValue(latin(preference.Name), BooleanNames[on ? 1 : 0]);
}

int TcPreferenceList::GetPrefInteger(const TcNumberPreference &preference)
{
  return GetPrefNumber(preference).value_or(preference.Default);
}

std::optional<int> TcPreferenceList::GetPrefNumber(const TcNumberPreference &preference)
{
  return PreferenceNumber(GetPrefValue(latin(preference.Name)));
}

void TcPreferenceList::SetPrefInteger(const TcNumberPreference &preference, int number)
{
  SetPrefInteger(latin(preference.Name), number);
}

TColor TcPreferenceList::GetPrefColor(const TcColorPreference &preference)
{
  // Unlike the name-only overload, an unreadable stored colour falls back to the colour carried by
  // the preference.
  if (const std::optional<TColor> color = TextToColor(Entry(latin(preference.Name), epkColor)->GetValue()))
    return *color;
  return preference.Color;
}

TcFont &TcPreferenceList::GetPrefFont(const TcFontPreference &preference)
{
  return GetPrefFont(latin(preference.Name));
}

QString TcPreferenceList::GetPrefRtfFont(const TcFontPreference &preference)
{
  return GetPrefRtfFont(latin(preference.Name));
}

void TcPreferenceList::LoadDefaults()
{
  // Clear frees every existing entry first, so defaults replace rather than join what was there.
  Clear();
  for (const TcColorPreference &entry : ColorDefaults)
    AddPreference(latin(entry.Name), epkColor)->SetValue(ColorToText(entry.Color));
  for (const char *name : SwitchDefaults) {
    TcPreference *entry = AddPreference(latin(name), epkValue);
    entry->SetValue(BooleanNames[1]);
    entry->SetIsTrue(true);
  }
  for (const TcNumberPreference &entry : NumberDefaults)
    AddPreference(latin(entry.Name), epkValue)->SetValue(QString::number(entry.Default));
  for (const TcFontPreference &entry : FontDefaults) {
    TcFont &font = AddPreference(latin(entry.Name), epkFont)->Font();
    // Reset to a default-constructed font so fields not set below take TcFont's defaults.
    font = TcFont();
    font.Name = latin(entry.Face);
    font.Charset = entry.Charset;
    font.Height = entry.Height;
  }
}

void TcPreferenceList::Load()
{
  // Defaults come first so each registry value overwrites the matching default entry through Entry
  // instead of adding a second one.
  LoadDefaults();
  m_loadErrors.clear();
  LoadConnections();
  LoadFonts();
  LoadValues(ValuesKey, epkValue);
  LoadValues(ColorsKey, epkColor);
}

void TcPreferenceList::LoadConnections()
{
  TcRegistry registry;
  registry.OpenKey(QStringList{ConnectionsKey}, true);
  for (const QString &name : registry.GetKeyNames()) {
    // The key name is kept as the stored name, so a later rename shows up in Save as a key to
    // delete.
    TcPreference *entry = Entry(name, epkConnection);
    entry->m_storedName = name;
    try {
      registry.OpenKey(QStringList{ConnectionsKey, name}, true);
      for (const QString &valueName : registry.GetValueNames()) {
        if (valueName.compare(QLatin1String("META"), Qt::CaseInsensitive) == 0) {
          entry->SetMetaFile(registry.ReadString(valueName));
        } else if (valueName.compare(QLatin1String("ADO"), Qt::CaseInsensitive) == 0) {
          entry->SetConnectionString(openStored(valueName, registry.ReadString(valueName)));
        } else if (valueName.compare(QLatin1String("Default Form"), Qt::CaseInsensitive) == 0) {
          const int kind = registry.ReadInteger(valueName);
          // An integer outside the tool-kind range falls back to etlSchemaExplorer.
          entry->SetDefaultForm(kind >= 0 && kind < ToolKindCount ? TeToolKind(kind) : etlSchemaExplorer);
        } else if (valueName.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0) {
          entry->SetDescription(registry.ReadString(valueName));
        } else if (valueName.size() > 2) {
          // Other value names are parameters written as "[name]"; the first and last characters
          // are dropped, and names of two characters or fewer are ignored.
          entry->Properties().SetValue(valueName.mid(1, valueName.size() - 2),
                                       openStored(valueName, registry.ReadString(valueName)));
        }
      }
    } catch (const TcException &e) {
      // The first exception ends reading of this profile: values already read stay, the rest keep
      // their defaults, and Save leaves the profile's key untouched because of this error.
      entry->m_loadError = e.Message();
      m_loadErrors.append(u"The connection profile \"%1\" cannot be read: %2"_s.arg(name, e.Message()));
    }
  }
}

void TcPreferenceList::LoadFonts()
{
  TcRegistry registry;
  registry.OpenKey(QStringList{FontsKey}, true);
  for (const QString &name : registry.GetKeyNames()) {
    TcFont &font = Entry(name, epkFont)->Font();
    registry.OpenKey(QStringList{FontsKey, name}, true);
    // Whatever is readable is taken; the rest keeps its default.
    QStringList unreadable;
    // Each field is read on its own, so one bad field does not cost the others; every failed field
    // is named in a single message per font.
    if (const std::optional<TColor> color = TextToColor(registry.ReadString(u"COLOR"_s)))
      font.Color = *color;
    else
      unreadable << u"COLOR"_s;
    for (const auto &[valueName, field] :
         {std::pair{u"CHARSET"_s, &font.Charset}, std::pair{u"HEIGHT"_s, &font.Height}}) {
      try {
        *field = registry.ReadInteger(valueName);
      } catch (const TcException &) {
        unreadable << valueName;
      }
    }
    if (registry.ValueExists(u"NAME"_s))
      font.Name = registry.ReadString(u"NAME"_s);
    else
      unreadable << u"NAME"_s;
    // Fonts stored before styles were kept have none: plain.
    if (registry.ValueExists(u"STYLE"_s)) {
      try {
        // Only the four style bits are kept from the stored integer.
        font.Style = registry.ReadInteger(u"STYLE"_s) & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
      } catch (const TcException &) {
        unreadable << u"STYLE"_s;
      }
    }
    if (!unreadable.isEmpty())
      m_loadErrors.append(
          u"The font \"%1\" has no valid %2"_s.arg(name, unreadable.join(QLatin1String(", "))));
  }
}

void TcPreferenceList::LoadValues(const QString &key, TePreferenceKind kind)
{
  TcRegistry registry;
  registry.OpenKey(QStringList{key}, true);
  for (const QString &name : registry.GetValueNames()) {
    const QString text = registry.ReadString(name);
    TcPreference *entry = Entry(name, kind);
    entry->SetValue(text);
    // The switch flag follows only the exact true text.
    entry->SetIsTrue(text == BooleanNames[1]);
  }
}

void TcPreferenceList::Save()
{
  // Protect every secret before the registry is touched, so that a failure
  // leaves it as it was.
  struct Profile
  {
    TcPreference *Entry;
    QString Ado;
    QList<std::pair<QString, QString>> Parameters;
  };
  QList<Profile> profiles;
  QStringList staleKeys = m_deletedConnections;
  for (TcBag *item : Items()) {
    TcPreference *entry = asPreference(item);
    if (!entry || entry->m_prefKind != epkConnection || !entry->m_loadError.isEmpty())
      continue;
    // Protect runs here, before any registry change, so an exception from it leaves the registry
    // as it was.
    Profile profile{entry, TcProtect::Protect(entry->ConnectionString()), {}};
    const TcNameValueList &parameters = entry->Properties();
    for (int i = 0; i < parameters.Count(); ++i)
      profile.Parameters.append(
          {parameterValueName(parameters.NameAt(i)), TcProtect::Protect(parameters.ValueAt(i))});
    profiles.append(profile);
    // A profile renamed since it was loaded or saved leaves its former key to delete.
    if (!entry->m_storedName.isEmpty() && entry->m_storedName != entry->Name())
      staleKeys.append(entry->m_storedName);
  }

  TcRegistry registry;
  // Stale keys go first, so a profile now using a name that was stale is written after the
  // deletion and survives.
  for (const QString &name : std::as_const(staleKeys))
    registry.DeleteKey({ConnectionsKey, name});

  qsizetype nextProfile = 0;
  for (TcBag *item : Items()) {
    TcPreference *entry = asPreference(item);
    if (!entry)
      continue;
    switch (entry->m_prefKind) {
    case epkValue:
    case epkColor:
      registry.OpenKey(QStringList{entry->m_prefKind == epkValue ? ValuesKey : ColorsKey}, true);
      registry.WriteString(entry->Name(), entry->GetValue());
      break;
    case epkFont: {
      const TcFont &font = entry->Font();
      registry.OpenKey(QStringList{FontsKey, entry->Name()}, true);
      registry.WriteString(u"COLOR"_s, ColorToText(font.Color));
      registry.WriteInteger(u"CHARSET"_s, font.Charset);
      registry.WriteInteger(u"HEIGHT"_s, font.Height);
      registry.WriteString(u"NAME"_s, font.Name);
      registry.WriteInteger(u"STYLE"_s, font.Style);
      break;
    }
    case epkConnection: {
      // Profiles were gathered in item order with the same skip rule, so one cursor pairs them up;
      // with items A (load error) and B, profiles holds only B, and at A the entry differs, so A
      // is skipped without advancing.
      if (nextProfile >= profiles.size() || profiles.at(nextProfile).Entry != entry)
        break; // not readable when loaded: its key stays as it is
      const Profile &profile = profiles.at(nextProfile++);
      // The key is rewritten whole, so a cleared parameter does not survive.
      const QStringList path{ConnectionsKey, entry->Name()};
      registry.DeleteKey(path);
      registry.OpenKey(path, true);
      registry.WriteString(u"META"_s, entry->MetaFile());
      registry.WriteString(u"ADO"_s, profile.Ado);
      registry.WriteInteger(u"Default Form"_s, entry->DefaultForm());
      registry.WriteString(u"Description"_s, entry->Description());
      for (const auto &[name, value] : profile.Parameters)
        registry.WriteString(name, value);
      // Written under its current name, so a later rename is again detected against this name.
      entry->m_storedName = entry->Name();
      break;
    }
    case epkNone:
      break;
    }
  }
  registry.Flush();
}

bool TcPreferenceList::Edit()
{
  // The hook is copied, so a hook that replaces itself while running is not destroyed mid-call.
  const EditHook hook = editHook();
  if (!hook)
    return false;
  // The copy loads the registry on construction and Assign then overwrites it with this list's
  // entries, so the hook edits a copy and a rejected edit leaves this list and the registry
  // unchanged.
  TcPreferenceList copy;
  copy.Assign(this);
  if (!hook(copy))
    return false;
  Assign(&copy);
  Save();
  return true;
}

bool TcPreferenceList::CanEdit()
{
  return bool(editHook());
}

void TcPreferenceList::SetEditHook(EditHook hook)
{
  editHook() = std::move(hook);
}

// ---------------------------------------------------------------- free functions

bool ConnectionFileExists(const TcPreference *entry)
{
  // Null and non-connection entries count as present; for a connection the metafile path must name
  // an existing regular file, so a directory fails.
  if (!entry || entry->PrefKind() != epkConnection)
    return true;
  return QFileInfo(entry->MetaFile()).isFile();
}

QString BuildRtfHeader(const TcPreferenceList *store)
{
  QString fonts;
  QString colors;
  int index = 0;
  // A null store gives empty font and colour tables.
  if (store) {
    for (TcBag *item : store->Items()) {
      const TcPreference *entry = asPreference(item);
      if (!entry || entry->PrefKind() != epkFont)
        continue;
      const TcFont &font = entry->Font();
      fonts += u"{\\f%1\\fcharset%2\\fprq%3 "_s.arg(index).arg(font.Charset).arg(font.Pitch) +
               rtfEscaped(font.Name) + u";}"_s;
      // System colours become their palette RGB values, since the colour table needs concrete red,
      // green and blue bytes.
      const TColor color = ColorToRgb(font.Color);
      colors +=
          u"\\red%1\\green%2\\blue%3;"_s.arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
      ++index;
    }
  }
  // The margins are 720 twips, half an inch on each side.
  return u"{\\rtf1\\ansi\\deff9{\\fonttbl%1}{\\colortbl{%2}}"
         "\\pard\\margr720\\margl720\\margt720\\margb720 "_s.arg(fonts, colors);
}
