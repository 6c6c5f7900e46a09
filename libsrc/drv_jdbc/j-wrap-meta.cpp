// Wrappers of java.sql.DatabaseMetaData.
#include "drv_jdbc/j-wrap-meta.h"

#include "drv_jdbc/j-wrap-impl.h"

using namespace wrapimpl;

namespace DatabaseMetaData {

namespace {

// Catalog, schema and a name (and a column name) to a ResultSet.
constexpr const char* kThreeNamesSig =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;";
// The four-string form, used where a column name pattern follows the table, procedure or function
// name.
constexpr const char* kFourNamesSig =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"
    "Ljava/sql/ResultSet;";

// A catalog method answering a ResultSet, its arguments passed as given.
template <class... A>
uint32_t Rs(JdbcStmt* s, jobject md, const char* name, const char* sig, jobject* rs, A... args) {
  // *rs starts as null before the call; the arguments, null jstrings included, go through
  // unconverted, so a null name reaches the JDBC driver as a Java null.
  if (rs != nullptr) *rs = nullptr;
  // Errors post on the statement's list through Done, not the connection's.
  return Done(s, JC_CallObjectMethod(Env(s), md, nullptr, name, sig, rs, args...));
}

}  // namespace

// Calls the caller-named no-argument String method of md. On a failed call buf is emptied here,
// since TextInto is not reached; a null answer also gives empty text.
uint32_t getStringByName(JdbcConn* c, jobject md, const char* method, char* buf, uint32_t size) {
  jobject str = nullptr;
  uint32_t rc = JC_CallObjectMethod(Env(c), md, nullptr, method, "()Ljava/lang/String;", &str);
  if (rc != 0) {
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return Done(c, rc);
  }
  return Done(c, TextInto(Env(c), static_cast<jstring>(str), Utf(c), buf, size, nullptr));
}

// Any no-argument boolean method of md, named by the caller.
uint32_t getBooleanByName(JdbcConn* c, jobject md, const char* method, uint8_t* value) {
  return Done(c, JC_CallBooleanMethod(Env(c), md, nullptr, method, "()Z", value));
}

// Any no-argument int method of md, named by the caller.
uint32_t getIntByName(JdbcConn* c, jobject md, const char* method, int32_t* value) {
  return Done(c, JC_CallIntMethod(Env(c), md, nullptr, method, "()I", value));
}

// fromType and toType are JDBC type codes passed as jint.
uint32_t supportsConvert(JdbcConn* c, jobject md, int32_t fromType, int32_t toType,
                         uint8_t* value) {
  return Done(c, JC_CallBooleanMethod(Env(c), md, nullptr, "supportsConvert", "(II)Z", value,
                                      static_cast<jint>(fromType), static_cast<jint>(toType)));
}

// level is a Connection isolation constant of the kind getTransactionIsolation answers.
uint32_t supportsTransactionIsolationLevel(JdbcConn* c, jobject md, int32_t level, uint8_t* value) {
  return Done(c, JC_CallBooleanMethod(Env(c), md, nullptr, "supportsTransactionIsolationLevel",
                                      "(I)Z", value, static_cast<jint>(level)));
}

// types is a String[] of table types, or null for no filter; none of the Java arguments are
// deleted here, so they stay the caller's.
uint32_t getTables(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                   jobjectArray types, jobject* rs) {
  return Rs(s, md, "getTables",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)"
            "Ljava/sql/ResultSet;",
            rs, catalog, schema, table, types);
}

// The catalog list queries take no arguments and post their errors on s.
uint32_t getCatalogs(JdbcStmt* s, jobject md, jobject* rs) {
  return Rs(s, md, "getCatalogs", "()Ljava/sql/ResultSet;", rs);
}

uint32_t getSchemas(JdbcStmt* s, jobject md, jobject* rs) {
  return Rs(s, md, "getSchemas", "()Ljava/sql/ResultSet;", rs);
}

uint32_t getTableTypes(JdbcStmt* s, jobject md, jobject* rs) {
  return Rs(s, md, "getTableTypes", "()Ljava/sql/ResultSet;", rs);
}

// The four-string form: catalog, schema, table and column patterns.
uint32_t getColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                    jstring column, jobject* rs) {
  return Rs(s, md, "getColumns", kFourNamesSig, rs, catalog, schema, table, column);
}

// Procedure columns use the same four-string signature, with the procedure name in the table's
// place.
uint32_t getProcedureColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                             jstring procedure, jstring column, jobject* rs) {
  return Rs(s, md, "getProcedureColumns", kFourNamesSig, rs, catalog, schema, procedure, column);
}

// Procedures and functions share the three-name form, with the name pattern in third place.
uint32_t getProcedures(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring procedure,
                       jobject* rs) {
  return Rs(s, md, "getProcedures", kThreeNamesSig, rs, catalog, schema, procedure);
}

uint32_t getFunctions(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring function,
                      jobject* rs) {
  return Rs(s, md, "getFunctions", kThreeNamesSig, rs, catalog, schema, function);
}

uint32_t getFunctionColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                            jstring function, jstring column, jobject* rs) {
  return Rs(s, md, "getFunctionColumns", kFourNamesSig, rs, catalog, schema, function, column);
}

uint32_t getTablePrivileges(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                            jobject* rs) {
  return Rs(s, md, "getTablePrivileges", kThreeNamesSig, rs, catalog, schema, table);
}

uint32_t getColumnPrivileges(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                             jstring table, jstring column, jobject* rs) {
  return Rs(s, md, "getColumnPrivileges", kFourNamesSig, rs, catalog, schema, table, column);
}

// unique and approximate go as jboolean values for the ZZ at the end of the signature.
uint32_t getIndexInfo(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                      bool unique, bool approximate, jobject* rs) {
  return Rs(s, md, "getIndexInfo",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/sql/ResultSet;", rs,
            catalog, schema, table, static_cast<jboolean>(unique ? JNI_TRUE : JNI_FALSE),
            static_cast<jboolean>(approximate ? JNI_TRUE : JNI_FALSE));
}

// Primary keys and version columns name one table through the three-name form.
uint32_t getPrimaryKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                        jobject* rs) {
  return Rs(s, md, "getPrimaryKeys", kThreeNamesSig, rs, catalog, schema, table);
}

uint32_t getVersionColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                           jobject* rs) {
  return Rs(s, md, "getVersionColumns", kThreeNamesSig, rs, catalog, schema, table);
}

// scope is passed as an int and nullable as a jboolean, after the three names.
uint32_t getBestRowIdentifier(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                              jstring table, int32_t scope, bool nullable, jobject* rs) {
  return Rs(s, md, "getBestRowIdentifier",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IZ)Ljava/sql/ResultSet;", rs,
            catalog, schema, table, static_cast<jint>(scope),
            static_cast<jboolean>(nullable ? JNI_TRUE : JNI_FALSE));
}

// Takes no arguments; the rows describe the data types the database supports.
uint32_t getTypeInfo(JdbcStmt* s, jobject md, jobject* rs) {
  return Rs(s, md, "getTypeInfo", "()Ljava/sql/ResultSet;", rs);
}

// The first three strings name the primary-key table and the last three the foreign-key table, in
// that order.
uint32_t getCrossReference(JdbcStmt* s, jobject md, jstring pkCatalog, jstring pkSchema,
                           jstring pkTable, jstring fkCatalog, jstring fkSchema, jstring fkTable,
                           jobject* rs) {
  return Rs(s, md, "getCrossReference",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
            "Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;",
            rs, pkCatalog, pkSchema, pkTable, fkCatalog, fkSchema, fkTable);
}

// Imported and exported keys take the three-name signature of the table whose keys are wanted.
uint32_t getImportedKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                         jobject* rs) {
  return Rs(s, md, "getImportedKeys", kThreeNamesSig, rs, catalog, schema, table);
}

uint32_t getExportedKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                         jobject* rs) {
  return Rs(s, md, "getExportedKeys", kThreeNamesSig, rs, catalog, schema, table);
}

}  // namespace DatabaseMetaData
