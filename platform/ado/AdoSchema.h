#pragma once
// Internal to the ADO layer: schema rowsets built from the ODBC catalogue
// functions, and catalogue calls for the layer's own use.
#include "platform/ado/AdoRecordset.h"
#include "platform/ado/AdoStatement.h"

#include <optional>

class AdoConnection;

// A schema rowset by ADO number with ADO's columns; a number without an
// ODBC counterpart fails like a provider error.
AdoRecordsetPtr AdoOpenSchemaRowset(AdoConnection &connection, int schema, const QVariantList &restrictions);

// Every row of a catalogue call's result; throws on failure.
std::vector<QVariantList> AdoCatalogRows(const std::shared_ptr<AdoConnectionCore> &core,
                                         const AdoStatement::Action &call);

// A catalogue argument: null (no restriction) or a value; as a search pattern
// its wildcards are escaped so it matches only itself.
struct AdoCatalogArg
{
  std::optional<QByteArray> text;
  SQLCHAR *Pointer() const
  {
    return text ? reinterpret_cast<SQLCHAR *>(const_cast<char *>(text->constData())) : nullptr;
  }
  SQLSMALLINT Length() const { return text ? SQL_NTS : 0; }
};
AdoCatalogArg AdoLiteralArg(const QString &value);
AdoCatalogArg AdoPatternArg(const QString &value, const QString &escape);
