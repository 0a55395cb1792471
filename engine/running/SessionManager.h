#pragma once
// The Session Manager's product knowledge, read from the definition's
// FEATURE "SESSION MANAGER": the OBJECT templates by TYPE ("Session",
// "OBJECT", "OBJECT TITLE", "DELETE OBJECT LOCK"), their columns, and their
// expressions evaluated with the selected session row's values answering
// the bracketed column names.
//
// UI thread only; the provider for the row values is installed on the
// definition root for one evaluation and removed again on every path.
#include <QList>
#include <QString>

class TcMetaData;

using namespace Qt::StringLiterals;

inline const QString SessionTemplate = u"Session"_s;
inline const QString SessionObjectTemplate = u"OBJECT"_s;
inline const QString SessionObjectTitleTemplate = u"OBJECT TITLE"_s;
inline const QString SessionDeleteTemplate = u"DELETE OBJECT LOCK"_s;

// The OBJECT of that TYPE in the definition's FEATURE "SESSION MANAGER";
// null when either is missing.
TcMetaData *FindSessionTemplate(const TcMetaData *definition, const QString &type);

struct TcSessionColumn
{
  QString Name;
  QString Caption;
  int WidthChars = -1; // -1: the grid's default
};
// One entry per FIELD child of the template, in order.
QList<TcSessionColumn> SessionColumns(const TcMetaData *sessionTemplate);

// A cell of the selected session row with the name of its column.
struct TcSessionValue
{
  QString Name;
  QString Text;
};
// Pairs the row's cells with the "Session" template's columns; cells beyond
// the template's FIELD children are offered to no template.
QList<TcSessionValue> SessionRowValues(const TcMetaData *sessionTemplate, const QStringList &cells);

// The template's own value (or, with query set, its first SQL child's
// value) evaluated on the definition root, the row values answering the
// bracketed names (ignoring case). Empty when there is no template or the
// evaluation fails.
QString EvaluateSessionTemplate(TcMetaData *templateNode, const QList<TcSessionValue> &row, bool query);
