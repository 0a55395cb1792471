#pragma once
// The steps of building a statement model that the Query Wizard, its
// condition dialogs and the Query Builder share, so that the windows only
// show and forward: the product's syntax taken from its definition, the
// column lists offered for tables, adding, moving and removing parts with
// what depends on them, the join a dragged column makes, the statement that
// reads a column's distinct values, and why a statement's rows cannot be
// changed in a grid.
//
// Every SQL text comes from the model's own generation (TcStatement::GetSQL);
// nothing here writes SQL.
#include "engine/statements/Statement.h"

#include <QList>
#include <memory>

class TcMetaData;

// Quoting from the definition's options "Column Name Delimiter", "Table Name
// Delimiter" and "Identifier Case" (UPPER or LOWER: how the product folds an
// unquoted name) and the words of its "keyword" highlighting list. The
// defaults without a definition.
TcIdentifierQuoting DefinitionQuoting(const TcMetaData *definition);
// The quoting above and the outer-join style of the option "Outer Join";
// applied again whenever a statement was cleared or replaced.
void ApplyDefinitionSyntax(TcStatement &statement, const TcMetaData *definition);

// For each table-like part linked to a schema object, in statement order,
// one new part per item of that object in schema order, owned by scratch:
// a copy of the schema column with the table's alias as prefix, of the given
// part type. The "*" item is left out unless withAsterisk. Returns the parts
// in that order.
QList<TcStatementPart *> ObjectColumnParts(const TcStatement &statement, TcObject &scratch, bool withAsterisk,
                                           quint8 partType = eptColumn);

// A new part of the statement copied from source (a part or a schema column:
// the copy keeps the schema link), of partType, with prefix when one is
// given; inserted before `before` when that is one of the statement's items,
// else appended.
TcStatementPart *AddPartCopy(TcStatement &statement, const TcObject *source, quint8 partType,
                             const QString &prefix = {}, const TcStatementPart *before = nullptr);

// Removes and frees a table-like part after every column and sort part
// whose prefix is its alias and every condition that names the alias on
// either side.
void RemoveTablePart(TcStatement &statement, TcStatementPart *table);

// Exchanges the part with the nearest part of the same type above (step -1)
// or below (step 1); false when there is none.
bool MovePart(TcStatement &statement, TcStatementPart *part, int step);

// The join a column dragged onto another table's column makes: left = right,
// each side prefixed with its table's alias.
TcStatementPartCondition *AddColumnJoin(TcStatement &statement, const TcObject *leftColumn,
                                        const QString &leftAlias, const TcObject *rightColumn,
                                        const QString &rightAlias);

// The column part at a result position (the n-th column part); null when none.
TcStatementPart *ColumnPartAt(const TcStatement &statement, int position);

// Where a column of the statement's result comes from: the column part that
// writes it and, when that part is a "*", the schema column of the part's
// table at that place. A "*" stands for its table's columns in schema order
// (for every table's, in statement order, when it names no table); after a
// "*" whose columns are not known, no position is known (Part null).
struct TsResultColumn
{
  TcStatementPart *Part = nullptr;
  TcSchemaObject *Column = nullptr;
};
TsResultColumn ResultColumnAt(const TcStatement &statement, int position);

// The column part that writes the result column at position by itself: a
// "*" covering it is first replaced by its table's columns (the result stays
// the same). Null when the position is not known.
TcStatementPart *SingleColumnPartAt(TcStatement &statement, int position);

// Appends an ascending sort part for the result column at position: the
// column as the select list names it, without the alias the list gives it;
// an expression that names itself ("... as u") is sorted by that name. Null
// when the position is not known.
TcStatementPart *AddSortByResultColumn(TcStatement &statement, int position);

// The name an expression gives itself at its end ("upper(x) as u" gives
// "u", quoted as written); empty when it gives none.
QString ExpressionAlias(const QString &expression);

// What in the model keeps its result rows from being found again for an
// update: a source that is not a table (a view, a synonym), a table read
// more than once, a column that aggregates rows. Empty when nothing does;
// whether the database can key the rows is the result's own judgement.
QString StatementReadOnlyReason(const TcStatement &statement);

// The statement that reads the distinct values of a column, sorted: the
// column's table from the statement (by the column's prefix), else from the
// column's schema link, else by its table name. With the statement's quoting.
// Null when the column names no table.
std::unique_ptr<TcStatement> DistinctValuesStatement(const TcStatement *statement,
                                                     const TcStatementPart &column);
