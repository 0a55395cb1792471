#pragma once
// The texts of the program's enumerations as they are stored and exchanged
// (definition documents, instance data, generated SQL, the registry), and the
// lookups from text back to value. Every table is indexed by its enumeration
// value; an empty text at index 0 stands for no value.
//
// The tables are inline variables of this header so that a static initialiser
// in any file that includes it sees them already built.
#include <QChar>
#include <QString>
#include <QtGlobal>
#include <iterator>

enum TeElementKind : quint8 {
  ekNone,
  ekObject,
  ekSQL,
  ekOpenSchema,
  ekDisplay,
  ekField,
  ekAttribute,
  ekScript,
  ekRule,
  ekMenu,
  ekItem,
  ekProperty,
  ekInfo,
  ekFeature,
  ekSyntaxHilighting,
  ekKeyword,
  ekOption,
  ekQuery,
  ekClause,
  ekMap,
  ekValue,
  ekEditor,
  ekGrid,
  ekError
};

enum TeTokenKind : quint8 {
  etkUnknown,
  etkAny,
  etkString,
  etkNumber,
  etkReal,
  etkBoolean,
  etkSpace,
  etkEOS,
  etkIdentifier,
  etkLeftBracket,
  etkRightBracket,
  etkLeftParen,
  etkRightParen,
  etkLeftBrace,
  etkRightBrace,
  etkComma,
  etkPeriod,
  etkColon,
  etkSemicolon,
  etkDoubleQuote,
  etkStar,
  etkSlash,
  etkPlus,
  etkMinus,
  etkQuestion,
  etkCaret,
  etkLess,
  etkLessEqual,
  etkNotEqual,
  etkGreater,
  etkGreaterEqual,
  etkEqual,
  etkAssign,
  etkNot,
  etkIn,
  etkAnd,
  etkOr,
  etkLike,
  etkArrow,
  etkBar,
  etkPragma,
  etkDoubleColon,
  etkPilcrow,
  etkReserved43,
  etkReserved44,
  etkReserved45,
  etkReserved46,
  etkReserved47,
  etkReserved48,
  etkUpper,
  etkLower
};
inline constexpr int TokenKindCount = 51;

enum TeMessageLevel : quint8 { emlNone, emlFatalError, emlWarning, emlSQLError };

enum TeAlertLevel : quint8 { ealNone, ealScript, ealInformation, ealWarning, ealError };

enum TePreferenceKind : quint8 { epkNone, epkValue, epkFont, epkColor, epkConnection };

enum TeToolKind : quint8 {
  etlSchemaExplorer,
  etlSQLConsole,
  etlQueryBuilder,
  etlSessionManager,
  etlStoredQueries
};
inline constexpr int ToolKindCount = 5;

enum TeDataState : quint8 { edsNone, edsDB, edsModified, edsAdded, edsDeleted };

// Bit numbers of a definition node's case flags.
enum TeCaseOption : quint8 { ecoUpperCase, ecoLowerCase };
// A set of TeCaseOption: bit n stands for member n.
using TeCaseOptions = quint8;
constexpr TeCaseOptions CaseOptionBit(TeCaseOption option)
{
  return TeCaseOptions(1u << option);
}
constexpr bool HasCaseOption(TeCaseOptions set, TeCaseOption option)
{
  return (set & CaseOptionBit(option)) != 0;
}

enum TePartType : quint8 {
  eptNone,
  eptColumn,
  eptSchema,
  eptSequence,
  eptSnapshot,
  eptTable,
  eptView,
  eptAlias,
  eptSynonym,
  eptPrefix,
  eptWhere,
  eptOrderBy
};
// A set of part types: bit n stands for part type n; types above 15 are in no set.
using TePartTypes = quint16;
inline constexpr TePartTypes TableLikePartTypes = 0x0170; // snapshot, table, view, synonym
inline constexpr TePartTypes ColumnPartTypes = 0x0002;    // column
constexpr bool PartTypeInSet(TePartTypes set, int partType)
{
  return partType >= 0 && partType <= 15 && (set & (1u << partType)) != 0;
}

enum TePartSide : quint8 { epsNone, epsRHS, epsLHS };

enum TeConditionOperator : quint8 {
  ecpNone,
  ecpEqual,
  ecpNotEqual,  // <>
  ecpBangEqual, // !=
  ecpGreater,
  ecpGreaterEqual,
  ecpNotGreater, // !>
  ecpLess,
  ecpLessEqual,
  ecpNotLess, // !<
  ecpLike,
  ecpNotLike,
  ecpIn,
  ecpNotIn,
  ecpIsNull,
  ecpIsNotNull
};

// Which right-hand sides a condition operator takes.
inline constexpr quint8 OperandColumn = 1;
inline constexpr quint8 OperandValue = 2;

inline const QString ElementKindNames[] = {
    QString(),
    QStringLiteral("OBJECT"),
    QStringLiteral("SQL"),
    QStringLiteral("OPENSCHEMA"),
    QStringLiteral("DISPLAY"),
    QStringLiteral("FIELD"),
    QStringLiteral("ATTRIBUTE"),
    QStringLiteral("SCRIPT"),
    QStringLiteral("RULE"),
    QStringLiteral("MENU"),
    QStringLiteral("ITEM"),
    QStringLiteral("PROPERTY"),
    QStringLiteral("INFO"),
    QStringLiteral("FEATURE"),
    QStringLiteral("SYNTAXHILIGHTING"),
    QStringLiteral("KEYWORD"),
    QStringLiteral("OPTION"),
    QStringLiteral("QUERY"),
    QStringLiteral("CLAUSE"),
    QStringLiteral("MAP"),
    QStringLiteral("VALUE"),
    QStringLiteral("EDITOR"),
    QStringLiteral("GRID"),
    QStringLiteral("ERROR"),
};
static_assert(std::size(ElementKindNames) == ekError + 1);

inline const QString ElementKindCaptions[] = {
    QString(),
    QStringLiteral("Object"),
    QStringLiteral("SQL"),
    QStringLiteral("OpenSchema"),
    QStringLiteral("Display"),
    QStringLiteral("Field"),
    QStringLiteral("Attribute"),
    QStringLiteral("Script"),
    QStringLiteral("Rule"),
    QStringLiteral("Menu"),
    QStringLiteral("Item"),
    QStringLiteral("Property"),
    QStringLiteral("Info"),
    QStringLiteral("Feature"),
    QStringLiteral("SyntaxHilighting"),
    QStringLiteral("Keyword"),
    QStringLiteral("Option"),
    QStringLiteral("Query"),
    QStringLiteral("Clause"),
    QStringLiteral("Map"),
    QStringLiteral("Value"),
    QStringLiteral("Editor"),
    QStringLiteral("Grid"),
    QStringLiteral("Error"),
};
static_assert(std::size(ElementKindCaptions) == ekError + 1);

inline const QString TokenKindNames[] = {
    QStringLiteral("?"),
    QString(),
    QStringLiteral("string"),
    QStringLiteral("number"),
    QStringLiteral("real"),
    QStringLiteral("boolean"),
    QStringLiteral("space"),
    QStringLiteral("EOS"),
    QStringLiteral("identifier"),
    QStringLiteral("["),
    QStringLiteral("]"),
    QStringLiteral("("),
    QStringLiteral(")"),
    QStringLiteral("{"),
    QStringLiteral("}"),
    QStringLiteral(","),
    QStringLiteral("."),
    QStringLiteral(":"),
    QStringLiteral(";"),
    QStringLiteral("\""),
    QStringLiteral("*"),
    QStringLiteral("/"),
    QStringLiteral("+"),
    QStringLiteral("-"),
    QStringLiteral("?"),
    QStringLiteral("^"),
    QStringLiteral("<"),
    QStringLiteral("<="),
    QStringLiteral("!="),
    QStringLiteral(">"),
    QStringLiteral(">="),
    QStringLiteral("="),
    QStringLiteral(":="),
    QStringLiteral("not"),
    QStringLiteral("in"),
    QStringLiteral("and"),
    QStringLiteral("or"),
    QStringLiteral("like"),
    QStringLiteral("->"),
    QStringLiteral("|"),
    QStringLiteral("#pragma"),
    QStringLiteral("::"),
    QStringLiteral("\u00B6"),
    QString(),
    QString(),
    QString(),
    QString(),
    QString(),
    QString(),
    QStringLiteral("upper"),
    QStringLiteral("lower"),
};
static_assert(std::size(TokenKindNames) == TokenKindCount);

inline const QString MessageLevelNames[] = {
    QString(),
    QStringLiteral("Fatal Error"),
    QStringLiteral("Warning"),
    QStringLiteral("SQL Error"),
};
static_assert(std::size(MessageLevelNames) == emlSQLError + 1);

// Every stored or exchanged boolean is one of these two texts.
inline const QString BooleanNames[] = {
    QStringLiteral("FALSE"),
    QStringLiteral("TRUE"),
};
static_assert(std::size(BooleanNames) == 2);

inline const QString AlertLevelNames[] = {
    QString(),
    QStringLiteral("Script"),
    QStringLiteral("Information"),
    QStringLiteral("Warning"),
    QStringLiteral("Error"),
};
static_assert(std::size(AlertLevelNames) == ealError + 1);

// By the lowest level an alert filter shows.
inline const QString AlertFilterNames[] = {
    QString(),
    QString(),
    QStringLiteral("Informations, Warnings & Errors"),
    QStringLiteral("Warnings & Errors"),
    QStringLiteral("Errors Only"),
};
static_assert(std::size(AlertFilterNames) == ealError + 1);

inline const QString PreferenceKindNames[] = {
    QString(),
    QStringLiteral("VALUE"),
    QStringLiteral("FONT"),
    QStringLiteral("COLOR"),
    QStringLiteral("CONNECTION"),
};
static_assert(std::size(PreferenceKindNames) == epkConnection + 1);

// A tool kind whose flag is false gets no Tools menu item and no start-tool choice.
inline constexpr bool ToolKindVisible[] = {true, true, true, true, true};
static_assert(std::size(ToolKindVisible) == ToolKindCount);

inline constexpr qint32 ToolKindImages[] = {23, 22, 47, 59, 30};
static_assert(std::size(ToolKindImages) == ToolKindCount);

// Images of saved-query menu items; -1 for kinds that have none.
inline constexpr qint32 ToolKindFavoriteImages[] = {-1, 48, 49, -1, -1};
static_assert(std::size(ToolKindFavoriteImages) == ToolKindCount);

// By the highlighting class of a KEYWORD element.
inline const QString HighlightClassNames[] = {
    QStringLiteral("keyword"), QStringLiteral("datatype"), QStringLiteral("function"),
    QStringLiteral("mark"),    QStringLiteral("comment"),
};
static_assert(std::size(HighlightClassNames) == 5);

inline const QString CaseOptionNames[] = {
    QStringLiteral("UpperCase"),
    QStringLiteral("LowerCase"),
};
static_assert(std::size(CaseOptionNames) == ecoLowerCase + 1);

inline const QString PartTypeNames[] = {
    QString(),
    QStringLiteral("column"),
    QStringLiteral("schema"),
    QStringLiteral("sequence"),
    QStringLiteral("snapshot"),
    QStringLiteral("table"),
    QStringLiteral("view"),
    QStringLiteral("alias"),
    QStringLiteral("synonym"),
    QStringLiteral("prefix"),
    QStringLiteral("where"),
    QStringLiteral("order by"),
};
static_assert(std::size(PartTypeNames) == eptOrderBy + 1);

inline const QString PartSideNames[] = {
    QString(),
    QStringLiteral("RHS"),
    QStringLiteral("LHS"),
};
static_assert(std::size(PartSideNames) == epsLHS + 1);

inline constexpr int SchemaCount = 42;

// ADO's SchemaEnum numbers, parallel to SchemaNames. Both spellings of the
// referential-constraints name give 9.
inline constexpr qint32 SchemaValues[] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
static_assert(std::size(SchemaValues) == SchemaCount);

inline const QString SchemaNames[] = {
    QStringLiteral("adSchemaProviderSpecific"),
    QStringLiteral("adSchemaAsserts"),
    QStringLiteral("adSchemaCatalogs"),
    QStringLiteral("adSchemaCharacterSets"),
    QStringLiteral("adSchemaCollations"),
    QStringLiteral("adSchemaColumns"),
    QStringLiteral("adSchemaCheckConstraints"),
    QStringLiteral("adSchemaConstraintColumnUsage"),
    QStringLiteral("adSchemaConstraintTableUsage"),
    QStringLiteral("adSchemaKeyColumnUsage"),
    QStringLiteral("adSchemaReferentialContraints"),
    QStringLiteral("adSchemaReferentialConstraints"),
    QStringLiteral("adSchemaTableConstraints"),
    QStringLiteral("adSchemaColumnsDomainUsage"),
    QStringLiteral("adSchemaIndexes"),
    QStringLiteral("adSchemaColumnPrivileges"),
    QStringLiteral("adSchemaTablePrivileges"),
    QStringLiteral("adSchemaUsagePrivileges"),
    QStringLiteral("adSchemaProcedures"),
    QStringLiteral("adSchemaSchemata"),
    QStringLiteral("adSchemaSQLLanguages"),
    QStringLiteral("adSchemaStatistics"),
    QStringLiteral("adSchemaTables"),
    QStringLiteral("adSchemaTranslations"),
    QStringLiteral("adSchemaProviderTypes"),
    QStringLiteral("adSchemaViews"),
    QStringLiteral("adSchemaViewColumnUsage"),
    QStringLiteral("adSchemaViewTableUsage"),
    QStringLiteral("adSchemaProcedureParameters"),
    QStringLiteral("adSchemaForeignKeys"),
    QStringLiteral("adSchemaPrimaryKeys"),
    QStringLiteral("adSchemaProcedureColumns"),
    QStringLiteral("adSchemaDBInfoKeywords"),
    QStringLiteral("adSchemaDBInfoLiterals"),
    QStringLiteral("adSchemaCubes"),
    QStringLiteral("adSchemaDimensions"),
    QStringLiteral("adSchemaHierarchies"),
    QStringLiteral("adSchemaLevels"),
    QStringLiteral("adSchemaMeasures"),
    QStringLiteral("adSchemaProperties"),
    QStringLiteral("adSchemaMembers"),
    QStringLiteral("adSchemaTrustees"),
};
static_assert(std::size(SchemaNames) == SchemaCount);

inline const QString ConditionOperatorNames[] = {
    QString(),
    QStringLiteral("="),
    QStringLiteral("<>"),
    QStringLiteral("!="),
    QStringLiteral(">"),
    QStringLiteral(">="),
    QStringLiteral("!>"),
    QStringLiteral("<"),
    QStringLiteral("<="),
    QStringLiteral("!<"),
    QStringLiteral("like"),
    QStringLiteral("not like"),
    QStringLiteral("in"),
    QStringLiteral("not in"),
    QStringLiteral("is null"),
    QStringLiteral("is not null"),
};
static_assert(std::size(ConditionOperatorNames) == ecpIsNotNull + 1);

// Bit OperandColumn: takes a column; bit OperandValue: takes a value.
inline constexpr quint8 ConditionOperatorOperands[] = {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 0, 0};
static_assert(std::size(ConditionOperatorOperands) == ecpIsNotNull + 1);

// The ampersand marks the menu accelerator.
inline const QString ToolKindCaptions[] = {
    QStringLiteral("&Schema Explorer"), QStringLiteral("S&QL Console"),    QStringLiteral("Query &Builder"),
    QStringLiteral("S&ession Manager"), QStringLiteral("S&tored Queries"),
};
static_assert(std::size(ToolKindCaptions) == ToolKindCount);

// Menu shortcuts, used with the Alt modifier.
inline constexpr QChar ToolKindShortcuts[] = {u'1', u'2', u'3', u'4', u'5'};
static_assert(std::size(ToolKindShortcuts) == ToolKindCount);

inline const QString DataStateNames[] = {
    QString(),
    QStringLiteral("DB"),
    QStringLiteral("MODIFIED"),
    QStringLiteral("ADDED"),
    QStringLiteral("DELETED"),
};
static_assert(std::size(DataStateNames) == edsDeleted + 1);

// The TYPE values of the definition's FEATURE elements, by these indexes.
inline constexpr int FeatureTransaction = 0;
inline constexpr int FeatureAsynchronous = 1;
inline const QString FeatureNames[] = {
    QStringLiteral("TRANSACTION"),
    QStringLiteral("ASYNCHRONOUS"),
};
static_assert(std::size(FeatureNames) == FeatureAsynchronous + 1);

// Text to value. Each ignores letter case; the first equal entry wins and a
// text found nowhere gives 0.
TeElementKind ElementKindIndex(const QString &name);
TeAlertLevel AlertLevelIndex(const QString &name);
TeDataState DataStateIndex(const QString &name);
// Index into SchemaNames / SchemaValues; 0 (number -1) when the name is unknown.
int SchemaNameIndex(const QString &name);

// "UpperCase, LowerCase" and the like; unknown names are ignored.
TeCaseOptions ParseCaseOptions(const QString &text);
QString CaseOptionsText(TeCaseOptions options);
