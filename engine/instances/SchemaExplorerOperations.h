#pragma once
// What the Schema Explorer's object commands do to the instance tree and the
// database, apart from the window: the create types and where a new object
// goes, the reload before an edit, the DROP statements and taking a dropped
// object out of the tree, re-reading one category, the definition's MENU
// actions, an object's content query, and the choices of the options dialog.
//
// Runs on the UI thread, never while the alert worker reads the trees. The
// caller keeps the definition, the instance tree and the connection alive
// meanwhile, and removes the object nodes of instances it takes out first:
// an instance freed here no longer has a node.
#include "engine/definitions/MetaData.h"

#include <QList>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

class TcConnection;
class TcData;

// ---- create
// The EDITOR elements of the definition in document order, depth first; an
// EDITOR element's own children are not searched.
QList<TcMetaData *> CreateTypes(const TcMetaData *definition);
// The OBJECT definition an EDITOR node creates and the definition of the
// objects it goes under; null when the EDITOR is not inside an OBJECT that
// has an owning definition node.
TcMetaData *CreatedObjectDefinition(const TcMetaData *editorNode);
TcMetaData *CreateParentDefinition(const TcMetaData *editorNode);
// The instance a new object of that create type goes under: the selected
// instance itself or its nearest owner when it is of the parent definition,
// otherwise the first instance of the parent definition in the tree. Null
// when the create type has no parent definition or the tree has no instance
// of it.
TcData *CreateParentInstance(const TcMetaData *editorNode, TcData *selected, TcData *tree);
// Appends a new instance (made with the parent as its owner link and edited
// in create mode) to the parent's items and marks its subtree DB.
void AttachCreatedObject(TcData *parent, TcData *instance);

// ---- edit
// Re-reads one object from the database before it is edited, by its ID:
// children of OBJECT kind without an ID of their own go first (nothing could
// match them again), what is not found again goes, and the display handler
// hears of new displayable descendants. False, with nothing done, when the
// instance has no ID value to read it by.
bool ReloadObject(TcData *instance);
// The reload applies: the user's switch is on and the definition's OPTION
// "Refresh Before Edit" is "TRUE" (ignoring case).
bool ReloadBeforeEdit(bool userSwitch, const TcMetaData *definition);

// ---- drop
// The instance's definition has a SCRIPT of TYPE "DROP".
bool CanDrop(const TcData *instance);
// Takes a dropped object out of every dependency list and frees it with its
// subtree.
void RemoveDroppedObject(TcData *instance);

// ---- refresh
// Forgets the nodes the definitions below the definition and every instance
// of it remember, then reads every instance of the definition again
// (RefreshInstances). The caller has emptied the definition's category nodes
// and keeps them: the instances read again go back under them, and when the
// catalogue cannot be read (false, the reason in error) so do the instances
// the tree had.
bool RefreshCategory(TcMetaData *definition, TcData *tree, QString *error = nullptr);

// ---- definition actions (MENU / ITEM)
struct TcDefinitionAction
{
  TcMetaData *Item = nullptr;
  bool Checked = false;
};
// The ITEMs of the instance definition's MENU children, top to bottom as the
// menus show them: a later MENU's items above an earlier one's, each MENU's
// in document order. Checked is the ITEM's CHECKED expression evaluated for
// the instance.
QList<TcDefinitionAction> DefinitionActions(TcData *instance);
// The ITEM's SQL children evaluated for the instance, in order; a failed
// evaluation gives no statement at all and sets *ok false.
QStringList ActionStatements(TcMetaData *item, TcData *instance, bool *ok = nullptr);
// The message after the statements ran: the ITEM's DISPLAY children
// evaluated for the instance, after the given text (the rows the statements
// returned), each followed by CR LF and the whole trimmed; the standard
// success text when all of it is empty.
QString ActionMessage(TcMetaData *item, TcData *instance, const QString &text);
inline const QString ActionSucceeded =
    u"The Statement execution was successful. Note that the current state of the database may "
    "have been altered: please refresh your database display."_s;

struct TcActionRun
{
  bool Ok = false;
  QString Errors;
  // The rows the statement returned, cells joined by " | ", at most
  // MaxRows of them; Truncated when there were more.
  QStringList Rows;
  bool Truncated = false;
  static constexpr int MaxRows = 200;
};
// Runs one statement on the connection (logged like every statement there)
// and reads what it returns.
TcActionRun RunActionStatement(TcConnection *connection, const QString &statement);

// ---- content
// The instance's SQL children of TYPE "CONTENT" evaluated and trimmed; empty
// when the definition has none.
QString ContentQuery(TcData *instance);
bool HasContentQuery(const TcData *instance);

// ---- options
// The OBJECT owner of every DISPLAY element of TYPE exactly "GRAPH", depth
// first over the whole definition; an OBJECT with two such elements comes
// twice.
QList<TcMetaData *> GraphObjectTypes(const TcMetaData *definition);
// The workspace's section switches (TcMetaData::GetSections).
QList<TcObject *> SectionItems(const TcMetaData *definition);
// A section shows marked unless its value is exactly "FALSE".
bool SectionMarked(const TcObject *section);
