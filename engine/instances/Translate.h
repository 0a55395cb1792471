#pragma once
// Translation of an instance tree into the definition tree of another database
// product (TcData::Translate), and the check of a tree against its definition's
// ERROR templates. Instances are carried over by the names of their
// definitions: an object or field whose name the target definition does not
// know is dropped with its whole subtree, and an object that takes part in the
// source's scripts is reported when it goes.
//
// The target definition says what it cannot take: its VALUE maps turn a
// source value into its own terms (TcMetaData::TranslateValueFrom, with WHEN
// conditions seeing the translated object; a value the map does not name
// takes the first OTHERWISE value for the source product that matches it,
// said by a Warning on the field's definition), a field whose value maps to
// nothing is dropped, and an ERROR child of an OBJECT or FIELD is evaluated
// for every translated instance: a non-empty text is a Warning on that
// definition (the Schema Explorer's Errors page) and the instance is dropped,
// so no script is made of what the product cannot hold.
#include "engine/instances/Data.h"

#include <QList>

// Copies source's subtree below target: each child of source whose definition
// name names an OBJECT or FIELD of the target definition at or below
// searchRoot (that node first, then depth-first) becomes a child bound to it,
// with the source's value set through SetValue and as its PreviousValue, and
// the source node as its TranslationSource; the children of a copied node are searched for below
// the node's own definition. target itself is neither bound nor given a
// value here. A source object that finds no definition and whose own
// definition has SCRIPT children is reported, by a Warning on the target
// definition's root, as having no counterpart.
void CopyTranslatedChildren(TcData *target, TcMetaData *searchRoot, const TcData *source);

// Evaluates the ERROR children of the instance's definition for it; a
// non-empty text is added as a Warning to the definition. False when any
// gave one.
bool PassesErrorTemplates(TcData *instance);
// The non-empty texts the ERROR children of the instance's definition give
// for it, in their order; adds nothing. Only reads the trees.
QStringList ErrorTemplateTexts(TcData *instance);

// Evaluates the ERROR children of the definitions of top's subtree (top
// included, pre-order) for each instance of an OBJECT, and of a FIELD too
// when fields is set. A non-empty text is added as a Warning to the
// instance's definition. The subtree of an instance that failed is not
// visited further. Returns the instances that failed, in pre-order.
QList<TcData *> CheckErrorTemplates(TcData *top, bool fields);

// The object named in messages: its display text when it has a display;
// else its NAME field "of" its display object's text.
QString InstanceLabel(const TcData *instance);
