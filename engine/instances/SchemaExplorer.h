#pragma once
// The Schema Explorer's logic, kept apart from its window so it runs and is
// tested without one: the Script page's text, the alert list and report, the
// object tree's nodes, reading an explorer file and the schema cache checks.
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "foundation/ObjectLib.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

class TcPreferenceList;

// The Script page's choices: the definition's script types, then the two
// document views.
QStringList ScriptChoices(const TcMetaData *definition);
inline const QString InstanceDataXmlChoice = u"Instance Data XML"_s;
inline const QString MetaDataXmlChoice = u"Meta Data XML"_s;

// For an instance, itself when displayable and every displayable instance
// below it, depth first; for a category's definition node, the same for every
// instance of it in the tree, in GetInstances order (a category node under an
// object passes that object as the tree).
QList<TcData *> CollectDisplayObjects(TcObject *nodeData, TcData *tree);
// Passes over the list: an object moves to the result once every object of
// the list it depends upon (DependsUpon, taken as objects) and its nearest
// listed owner are there. Objects caught in a cycle, and those waiting for
// them, follow everything else in their original order.
void SortByDependencies(QList<TcData *> &list);
// One object's text for a choice, as the Script page shows it: its scripts of
// that type (their literal escapes expanded, the values they insert as they
// are), its instance-data document indented
// (stored values as they are) or its definition's document.
QString GetObjectScript(TcData *instance, const QString &choice);
// The whole Script page text for a tree node's data (instance or definition
// node) and a choice; progress(i, count) before each object. Each non-empty
// text is followed by an empty line. An object whose script fails gets a
// "Fatal Error" message on its definition node and the next object follows.
// "Meta Data XML" gives the one definition node's document.
QString BuildScriptText(TcObject *nodeData, TcData *tree, const QString &choice,
                        const std::function<void(int index, int count)> &progress = {});

enum TeAlertTextForm { eatSQL, eatRich };
// An alert's detail from its RULE's children, evaluated for its instance: the
// SQL ones, or the INFO text and the SQL as RTF runs in the "Object Header
// Font" and "Object Text Font" (to go between BuildRtfHeader and "}"). Data
// in the rich form is escaped for RTF. Empty without the rule.
QString GetAlertText(const TcRuleResult *alert, TeAlertTextForm form, TcPreferenceList *prefs);
// Tab-separated report, CR LF per alert, the whole tree in tree order, only
// alerts whose instance has a display object.
QString GetAlertReport(const TcData *instance);

struct TcAlertEntry
{
  TcRuleResult *alert = nullptr;
  TcData *displayObject = nullptr;
};
// The alerts the alert list shows, in order; raises each display object's
// Icon to the alert level when raiseIcons.
QList<TcAlertEntry> CollectAlerts(TcData *tree, bool raiseIcons);
// CollectAlerts a part at a time: a window spreads a large schema's million
// instances over steps between which it answers. The tree does not change
// meanwhile.
class TcAlertWalk final
{
public:
  TcAlertWalk(TcData *tree, bool raiseIcons);
  // The alerts of the next instances, at most visits of them, in the order
  // CollectAlerts gives.
  QList<TcAlertEntry> Next(qsizetype visits);
  bool Done() const { return m_pending.empty(); }

private:
  std::vector<TcData *> m_pending;
  bool m_raiseIcons = false;
};

// Adds the node of a displayable instance (its category node, then its object
// node) to the view; the nodes are remembered in TcData::SetTreeNode and
// TcMetaData::SetTreeNode. text, when given, is the instance's display text.
void AddObjectNode(TcTreeView &view, TcData *instance, const QString *text = nullptr);
// The display texts of objects (TcData::GetDisplayText), in their order,
// worked out on up to four threads: a large schema shows tens of thousands.
// Only reads the trees.
QStringList DisplayTextsOf(const QList<TcData *> &objects);
// Forgets every remembered tree node of the definition and of the instance
// tree; called before the view is cleared.
void ForgetTreeNodes(TcMetaData *definition, TcData *tree);

// Reads an explorer file: one child node in the document, whose "XML"
// attribute names the definition document. That name is resolved only by its
// leaf name among the definition documents beside the program, so a path in
// a file never reaches elsewhere. Loads the definition when it is empty,
// clears the tree, binds it and reads the whole text; the connection keeps the
// path of the definition actually used. The caller empties its object tree
// first: the instances go. False with *errorMessage set (for a box captioned
// "Exception": not well-formed, no such definition beside the program) or
// left empty (another node beside the document element, no "XML" attribute:
// fails silently). The text is read once: a document found not to open only
// after its reading began (a syntax error or a node after the document
// element) leaves the tree empty with its former binding and attributes, the
// definition empty when it was loaded for it, and the connection's path.
bool LoadInstanceXML(const QString &text, TcMetaData &definition, TcData &tree, QString *errorMessage);
// The cache's root "engine" attribute equals ProgramVersionText(), ignoring
// case.
bool CacheMatchesProgram(const TcData &tree);
// Some instance of the tree, its root included, has a graph position (X or Y
// not -1): a cache written before its graph was laid out has none.
bool HoldsGraphPositions(const TcData &tree);
// X and Y of each instance from its graph node's "X" and "Y" properties
// (decimal integers; -1 otherwise). property(name, code) answers the property
// of the graph node whose code is the instance's tag; it is called from
// several threads at once, so it only reads.
void StoreGraphPositions(TcData &tree,
                         const std::function<QString(const QString &name, qint32 code)> &property);
// The connection string without items named password or pwd (ignoring case):
// the "ORIGIN" property.
QString ConnectionOrigin(const QString &connectionString);
