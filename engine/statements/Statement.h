#pragma once
// The one query type of the program. In its plain form a statement holds a
// SQL text (a statement split from a script, a SQL log entry). In its model
// form it describes a SELECT as parts and conditions: the table-like sources
// with their aliases, the result columns, the where and join conditions and
// the sort columns, linked to the workspace's schema cache. GetSQL turns the
// model into SQL; GetXML and SetXML are its statement-document form.
//
// Windows reach in through two seams: TcPartPanel (the Query Builder's table
// box, implemented by the box) and the hooks of TcStatement::EditSQLText and
// TcStatement::EditWithWizard, installed by the windows.
#include "engine/statements/CustomPart.h"
#include "foundation/TokenStream.h"

#include <QSet>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

class QDomElement;
class TcFormSet;
class TcSchema;
class TcSchemaObject;
class TcStatement;
class TcStatementPart;

// TeOuterJoinStyle: bits of TcStatement::OuterJoinStyle.
using TeOuterJoinStyle = quint8;
inline constexpr TeOuterJoinStyle OuterJoinWhere = 0x01; // marks in the where clause
inline constexpr TeOuterJoinStyle OuterJoinFrom = 0x02;  // join clauses in the from list

// TeConditionFlag: bits of TcStatementPartCondition::Flags. The two style bits
// mirror the statement's OuterJoinStyle.
using TeConditionFlags = quint8;
inline constexpr TeConditionFlags ConditionWhereStyle = 0x01;
inline constexpr TeConditionFlags ConditionFromStyle = 0x02;
inline constexpr TeConditionFlags ConditionLeftOuter = 0x04;
inline constexpr TeConditionFlags ConditionRightOuter = 0x08;
inline constexpr TeConditionFlags ConditionOuterMarks = ConditionLeftOuter | ConditionRightOuter;

// TeOperandKind.
inline constexpr quint8 OperandNone = 0;
inline constexpr quint8 OperandColumnOrValue = 3;

// "Outer Join" option text to style: exactly "WHERE" or "FROM", else none.
TeOuterJoinStyle OuterJoinStyleFromOption(const QString &option);

// How generated SQL writes the names of tables, columns and aliases. A name
// is written between the delimiters when it is not a plain identifier (ASCII
// letters, digits and underscores, not starting with a digit), when it is a
// reserved word (a core list plus the product's), or when the product would
// fold its letter case: with no folding known, a name mixing upper and lower
// case; with folding to upper case, one holding a lower-case letter; with
// folding to lower case, one holding an upper-case letter. An embedded
// closing delimiter is doubled. "*" is never quoted.
enum class TeIdentifierFolding : quint8 { Unknown, Upper, Lower };

struct TcIdentifierQuoting
{
  QString ColumnOpen = u"\""_s;
  QString ColumnClose = u"\""_s;
  QString TableOpen = u"\""_s;
  QString TableClose = u"\""_s;
  TeIdentifierFolding Folding = TeIdentifierFolding::Unknown;
  // Lower case.
  QSet<QString> ReservedWords;

  // From the definition's options "Column Name Delimiter" and "Table Name
  // Delimiter" (opening and closing delimiter separated by a comma; one text
  // serves as both; empty gives double quotes), a folding option ("UPPER" or
  // "LOWER", any case) and the product's keywords (separated by commas or
  // blanks).
  static TcIdentifierQuoting FromOptions(const QString &columnDelimiter, const QString &tableDelimiter,
                                         const QString &folding = {}, const QString &keywords = {});

  QString QuoteColumn(const QString &name) const;
  QString QuoteTable(const QString &name) const;
  bool NeedsQuoting(const QString &name) const;
  bool operator==(const TcIdentifierQuoting &) const = default;
};

// The Query Builder's table box as the model sees it.
class TcPartPanel
{
public:
  virtual ~TcPartPanel() = default;
  // Null when the part the box shows is being destroyed.
  virtual void SetStatementPart(TcStatementPart *part) = 0;
  virtual int PanelTop() const = 0;
  virtual int PanelLeft() const = 0;
  virtual int PanelHeight() const = 0;
  virtual int PanelWidth() const = 0;
  virtual void SetPanelGeometry(int top, int left, int height, int width) = 0;
};

// The place and size of a part's table box.
class TcLocation final : public TcObject
{
public:
  explicit TcLocation(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcLocation)
  void Clear() override;
  // All four values are 0.
  bool GetIsEmpty() const override;
  void Assign(const TcObject *source) override;
  QString GetXML() const override;
  void SetXML(const QString &xml) override;

  void ApplyToPanel(TcPartPanel *panel) const;
  void ReadFromPanel(const TcPartPanel *panel);

  int Top = 0;
  int Left = 0;
  int Height = 0;
  int Width = 0;
};

// A result column (type 1), a table-like source (4, 5, 6, 8), a sort column
// (11) or one side of a condition. A table-like part holds copies of its
// schema object's items (the "*" object and the columns).
class TcStatementPart final : public TcCustomPart
{
public:
  explicit TcStatementPart(TcBag *owner = nullptr);
  ~TcStatementPart() override;

  TC_DECLARE_CREATE(TcStatementPart)
  // The part itself when its type is in the set and its SchemaTable and Name
  // equal table and name exactly; else, when its SchemaTable equals table, its
  // first schema-object item named name exactly; else none.
  virtual TcCustomPart *FindPart(TePartTypes types, const QString &table, const QString &name) const;

  void Clear() override;
  // From a part: its fields too (Panel excepted); from a schema object: the
  // link to it.
  void Assign(const TcObject *source) override;
  bool IsEqual(const TcObject *other) const override;
  // Image code: a column 1 primary key, 0 foreign key, -1 neither; a sort
  // column 1 descending, 0 ascending; other parts -1.
  int32_t GetTag() const override;
  // The part's text in a clause: RenamedAs when set, else prefix, name and
  // alias, quoted as the owning statement's quoting says.
  QString GetText() const override;
  QString GetXML() const override;
  void SetXML(const QString &xml) override;
  // The reader's work on an element of a loaded document.
  void ReadXmlElement(const QDomElement &element);

  // Position among the owner's parts of the same type; -1 without owner.
  int IndexOfType() const;
  // Re-links SchemaObject by SchemaName, SchemaTable and SchemaColumn and
  // takes the key marks of the object found. A part that names its schema
  // binds only to the table of that schema.
  void BindSchema(const TcSchema *schema);

  const QString &Alias() const { return m_alias; }
  void SetAlias(const QString &alias) { m_alias = alias; }
  const QString &Prefix() const { return m_prefix; }
  void SetPrefix(const QString &prefix) { m_prefix = prefix; }
  // The schema of the part's table (of a column's table), empty when the
  // catalogue named none: generated SQL qualifies the table with it.
  const QString &SchemaName() const { return m_schemaName; }
  void SetSchemaName(const QString &schema) { m_schemaName = schema; }
  TcSchemaObject *SchemaObject() const { return m_schemaObject; }
  void SetSchemaObject(TcSchemaObject *object) { m_schemaObject = object; }
  int ColumnWidth() const { return m_columnWidth; }
  void SetColumnWidth(int width) { m_columnWidth = width; }
  TcPartPanel *Panel() const { return m_panel; }
  void SetPanel(TcPartPanel *panel) { m_panel = panel; }
  TcLocation *Location() const { return m_location.get(); }
  const QString &RenamedAs() const { return m_renamedAs; }
  void SetRenamedAs(const QString &text) { m_renamedAs = text; }
  quint8 PartSide() const { return m_partSide; }
  void SetPartSide(quint8 side) { m_partSide = side; }

private:
  QString m_alias;
  QString m_prefix;
  QString m_schemaName;
  TcSchemaObject *m_schemaObject = nullptr;
  int m_columnWidth = -1;
  TcPartPanel *m_panel = nullptr;
  std::unique_ptr<TcLocation> m_location;
  QString m_renamedAs;
  quint8 m_partSide = epsNone;
};

// A where or join condition: Left, an operator and either the column Right
// (RightKind 1) or the literal RightValue (RightKind 2). Left and Right belong
// to the condition but are not among its items.
class TcStatementPartCondition final : public TcObject
{
public:
  explicit TcStatementPartCondition(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcStatementPartCondition)
  TcStatementPartCondition *SetColumnCondition(const TcObject *left, quint8 op, const TcObject *right);
  TcStatementPartCondition *SetValueCondition(const TcObject *left, quint8 op, const QString &value);

  void Assign(const TcObject *source) override;
  // Where form ("t0.A = t1.B", "t0.A (+) = t1.B" with the WHERE style bit), or
  // the join clause (" left outer join DEPT t1 on ...") for a column condition
  // with an outer mark and without the WHERE style bit.
  QString GetText() const override;
  QString GetXML() const override;
  void SetXML(const QString &xml) override;
  void ReadXmlElement(const QDomElement &element);

  void BindSchema(const TcSchema *schema);
  // side 0 left, 1 right: the table box of the table the side's column reads.
  TcPartPanel *GetSidePanel(int side) const;

  bool HasOuterMark() const { return (m_flags & ConditionOuterMarks) != 0; }
  // An outer mark on a column condition: a join of Right's table.
  bool IsOuterJoin() const { return HasOuterMark() && m_rightKind == OperandColumn; }
  // "left op right" (or the value), with or without the (+) marks.
  QString WhereText(bool marks) const;
  // "left op right" for the on clause of a join.
  QString JoinOnText() const;
  // Why the right-hand value cannot be written: an "in" or "not in" value
  // that is no list of literals. Empty when it can.
  QString ValueError() const;

  quint8 Operator() const { return m_operator; }
  void SetOperator(quint8 op) { m_operator = op; }
  TcStatementPart *Left() const { return m_left.get(); }
  TcStatementPart *Right() const { return m_right.get(); }
  quint8 RightKind() const { return m_rightKind; }
  void SetRightKind(quint8 kind) { m_rightKind = kind; }
  const QString &RightValue() const { return m_rightValue; }
  void SetRightValue(const QString &value) { m_rightValue = value; }
  int RightColumnIndex() const { return m_rightColumnIndex; }
  void SetRightColumnIndex(int index) { m_rightColumnIndex = index; }
  int LeftColumnIndex() const { return m_leftColumnIndex; }
  void SetLeftColumnIndex(int index) { m_leftColumnIndex = index; }
  TeConditionFlags Flags() const { return m_flags; }
  void SetFlags(TeConditionFlags flags) { m_flags = flags; }

private:
  QString ValueText() const;

  quint8 m_operator = ecpEqual;
  std::unique_ptr<TcStatementPart> m_left;
  std::unique_ptr<TcStatementPart> m_right;
  quint8 m_rightKind = OperandColumn;
  QString m_rightValue;
  int m_rightColumnIndex = -1;
  int m_leftColumnIndex = -1;
  TeConditionFlags m_flags = 0;
};

class TcStatement final : public TcCustomPart
{
public:
  // The Edit SQL dialog: edits the text in place; true on OK.
  using EditTextHook = std::function<bool(TcFormSet *workspace, QString &text)>;
  // The Query Wizard on the statement; true when finished (the wizard has
  // copied its result into the statement).
  using WizardHook = std::function<bool(TcFormSet *workspace, TcStatement &statement)>;

  explicit TcStatement(TcBag *owner = nullptr);

  TC_DECLARE_CREATE(TcStatement)
  // The first result of TcStatementPart::FindPart over the part items.
  virtual TcCustomPart *FindPart(TePartTypes types, const QString &table, const QString &name) const;
  virtual TcStatementPartCondition *AddColumnCondition(const TcObject *left, quint8 op,
                                                       const TcObject *right);
  virtual TcStatementPartCondition *AddValueCondition(const TcObject *left, quint8 op, const QString &value);

  // Frees the items and resets every field; the identifier quoting stays (it
  // belongs to the product, not to the statement).
  void Clear() override;
  // A schema object becomes a new part (a column prefixed with its table's
  // name, a table-like part with the next free alias); anything else is
  // appended as it is.
  int Add(TcBag *item) override;
  // A schema object removes the part FindPart finds for it (-1 when that is
  // not an item); anything else is removed and freed.
  int Remove(TcBag *item) override;
  void Assign(const TcObject *source) override;
  QString GetXML() const override;
  void SetXML(const QString &xml) override;
  void ReadXmlElement(const QDomElement &element);

  // ---- plain text
  // Clears the statement and keeps the text as its SQL.
  void SetSQL(const QString &text);
  // For a log entry: keeps the text as Value and, with flag 0, the last
  // non-empty ";"-separated statement, on one line, as SQLText. The text is
  // read in the product's syntax (standard SQL unless given).
  bool ParseSQL(quint8 flag, const QString &text, const TcSqlSyntax &syntax = {});
  // The SQL text of a plain statement, else the generated SELECT; empty when
  // the model has no column or no table, or cannot be written (the reason is
  // then GenerationError).
  QString GetSQL() const;
  const QString &GenerationError() const { return m_generationError; }

  // ---- model
  TcStatementPart *FindTableByAlias(const QString &alias) const;
  TcStatementPart *GetPart(TePartTypes types, int n) const;
  int CountParts(TePartTypes types) const;
  // Join conditions from the schema's foreign keys between the new table-like
  // part and the statement's other tables.
  void AddForeignKeyJoins(TcStatementPart *part);
  // Replaces every column part "*" by its table's columns.
  bool ExpandAsterisks();
  void BindSchema(const TcSchema *schema);
  bool EditSQLText(TcFormSet *workspace);
  bool EditWithWizard(TcFormSet *workspace);
  static void SetEditTextHook(EditTextHook hook);
  static void SetWizardHook(WizardHook hook);

  int StartOffset() const { return m_startOffset; }
  void SetStartOffset(int offset) { m_startOffset = offset; }
  int EndOffset() const { return m_endOffset; }
  void SetEndOffset(int offset) { m_endOffset = offset; }
  const QString &SQLText() const { return m_sqlText; }
  void SetSQLText(const QString &text) { m_sqlText = text; }
  bool Distinct() const { return m_distinct; }
  void SetDistinct(bool distinct) { m_distinct = distinct; }
  TeOuterJoinStyle OuterJoinStyle() const { return m_outerJoinStyle; }
  // Also gives every condition the style bits, so that their texts follow.
  void SetOuterJoinStyle(TeOuterJoinStyle style);
  double Elapsed() const { return m_elapsed; }
  void SetElapsed(double days) { m_elapsed = days; }
  quint8 Status() const { return m_status; }
  void SetStatus(quint8 status) { m_status = status; }
  const TcIdentifierQuoting &Quoting() const { return m_quoting; }
  void SetQuoting(const TcIdentifierQuoting &quoting) { m_quoting = quoting; }

  // The nearest statement among the object's owners.
  static const TcStatement *OwningStatement(const TcBag *object);
  // The quoting of the object itself or of its owning statement, or the default.
  static const TcIdentifierQuoting &QuotingFor(const TcBag *object);

private:
  QString NextFreeAlias() const;
  // The first table-like part made from that schema table.
  TcStatementPart *PartOfTable(const TcSchemaObject *table) const;
  QString GenerateSelect() const;
  static EditTextHook &EditTextHookRef();
  static WizardHook &WizardHookRef();

  int m_startOffset = -1;
  int m_endOffset = -1;
  QString m_sqlText;
  bool m_distinct = false;
  TeOuterJoinStyle m_outerJoinStyle = 0;
  double m_elapsed = 0;
  quint8 m_status = 1;
  TcIdentifierQuoting m_quoting;
  mutable QString m_generationError;
};
