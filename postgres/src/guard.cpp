// The event trigger stemkit_guard_dictionaries, run before every ALTER TEXT SEARCH
// DICTIONARY. It refuses:
// - any ALTER of the extension's own dictionary `stemkit` (options, name, owner, schema):
//   the server dumps no change to an object an extension made, so a restored database would
//   have the dictionary as the extension makes it, and its indexes other stems, without a
//   word said;
// - an option given twice to a dictionary of stemkit_template, as CREATE refuses it (the
//   server would keep the last one and never show the template the first).
#include "pg_headers.hpp"

extern "C" {
PG_FUNCTION_INFO_V1(stemkit_guard_dictionaries);
}

namespace {

// The stemkit extension when `object` of catalog `class_id` belongs to it, else InvalidOid.
Oid owning_stemkit(Oid class_id, Oid object) {
  const Oid extension = getExtensionOfObject(class_id, object);
  if (!OidIsValid(extension) || extension != get_extension_oid("stemkit", true)) {
    return InvalidOid;
  }
  return extension;
}

Oid template_of(Oid dictionary) {
  HeapTuple tuple = SearchSysCache1(TSDICTOID, ObjectIdGetDatum(dictionary));
  if (!HeapTupleIsValid(tuple)) return InvalidOid;
  const Oid dictionary_template = reinterpret_cast<Form_pg_ts_dict>(GETSTRUCT(tuple))->dicttemplate;
  ReleaseSysCache(tuple);
  return dictionary_template;
}

void refuse_repeated_options(const List* options) {
  const ListCell* cell = nullptr;
  foreach (cell, options) {
    const auto* option = static_cast<const DefElem*>(lfirst(cell));
    const ListCell* earlier = nullptr;
    foreach (earlier, options) {
      if (earlier == cell) break;
      const auto* seen = static_cast<const DefElem*>(lfirst(earlier));
      if (pg_strcasecmp(seen->defname, option->defname) == 0) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("multiple %s parameters", option->defname)));
      }
    }
  }
}

// The dictionary's name as the statement gives it, or nullptr for a statement that names no
// dictionary.
const List* dictionary_named(const Node* statement) {
  if (IsA(statement, AlterTSDictionaryStmt)) {
    return reinterpret_cast<const AlterTSDictionaryStmt*>(statement)->dictname;
  }
  const Node* object = nullptr;
  if (IsA(statement, RenameStmt)) {
    const auto* rename = reinterpret_cast<const RenameStmt*>(statement);
    if (rename->renameType == OBJECT_TSDICTIONARY) object = rename->object;
  } else if (IsA(statement, AlterOwnerStmt)) {
    const auto* owner = reinterpret_cast<const AlterOwnerStmt*>(statement);
    if (owner->objectType == OBJECT_TSDICTIONARY) object = owner->object;
  } else if (IsA(statement, AlterObjectSchemaStmt)) {
    const auto* schema = reinterpret_cast<const AlterObjectSchemaStmt*>(statement);
    if (schema->objectType == OBJECT_TSDICTIONARY) object = schema->object;
  }
  return object != nullptr && IsA(object, List) ? reinterpret_cast<const List*>(object) : nullptr;
}

}  // namespace

PGDLLEXPORT Datum stemkit_guard_dictionaries(PG_FUNCTION_ARGS) {
  if (!CALLED_AS_EVENT_TRIGGER(fcinfo)) {
    ereport(ERROR, (errcode(ERRCODE_E_R_I_E_EVENT_TRIGGER_PROTOCOL_VIOLATED),
                    errmsg("stemkit_guard_dictionaries: not called as an event trigger")));
  }
  const auto* event = reinterpret_cast<const EventTriggerData*>(fcinfo->context);
  const List* names = event->parsetree != nullptr ? dictionary_named(event->parsetree) : nullptr;
  if (names == nullptr) PG_RETURN_VOID();
  const Oid dictionary = get_ts_dict_oid(const_cast<List*>(names), true);
  if (!OidIsValid(dictionary)) PG_RETURN_VOID();  // the server reports it

  if (OidIsValid(owning_stemkit(TSDictionaryRelationId, dictionary))) {
    ereport(ERROR,
            (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
             errmsg("stemkit: the dictionary \"%s\" belongs to the extension and cannot be altered",
                    NameListToString(const_cast<List*>(names))),
             errdetail("A dump of the database keeps no change to it: a restored database would "
                       "have it as the extension makes it, and stem otherwise."),
             errhint("Create a dictionary of your own: CREATE TEXT SEARCH DICTIONARY name "
                     "(TEMPLATE = stemkit_template, StopWords = english, Protect = ...).")));
  }
  if (!IsA(event->parsetree, AlterTSDictionaryStmt)) PG_RETURN_VOID();
  const auto* statement = reinterpret_cast<const AlterTSDictionaryStmt*>(event->parsetree);
  const Oid dictionary_template = template_of(dictionary);
  if (OidIsValid(dictionary_template) &&
      OidIsValid(owning_stemkit(TSTemplateRelationId, dictionary_template))) {
    refuse_repeated_options(statement->options);
  }
  PG_RETURN_VOID();
}
