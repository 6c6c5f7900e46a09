// Wrappers of java.sql.ResultSet (other than the value getters) and
// ResultSetMetaData.
#include "drv_jdbc/j-wrap-rs.h"

#include <cstdlib>
#include <cstring>

#include "drv_jdbc/j-methods.h"
#include "drv_jdbc/j-wrap-impl.h"

using namespace wrapimpl;

namespace {

// A decimal as the database writes it (QMRRowBlock.asWritten): PostgreSQL's
// JDBC driver gives the values of a column of negative scale the type
// modifier's eleven bits as their scale (2046 zeros after the point for -2),
// a scale no database declares, and such a value loses its trailing zeros.
// The value given, or one in its place (the given reference released).
uint32_t AsWritten(JNIEnv* env, jobject* value) {
  // Scales up to this bound are left as the driver gave them; only a larger one, such as the 2046
  // of a column of scale -2, is taken for the padded form.
  constexpr jint kMostScale = 1000;
  jint scale = 0;
  // A failing scale() call returns at once with *value untouched, so the caller still holds it and
  // releases it.
  if (uint32_t rc = JC_CallIntMethod(env, *value, nullptr, "scale", "()I", &scale)) return rc;
  if (scale <= kMostScale) return 0;
  jobject stripped = nullptr;
  // Dropping the trailing zeros undoes the padding: 1200 read with scale 2046 becomes 1.2E+3,
  // which is unscaled 12 with scale -2.
  uint32_t rc = JC_CallObjectMethod(env, *value, nullptr, "stripTrailingZeros",
                                    "()Ljava/math/BigDecimal;", &stripped);
  if (rc == 0 && (rc = JC_CallIntMethod(env, stripped, nullptr, "scale", "()I", &scale)) == 0 &&
      scale < 0) {
    // Raising a negative scale to 0 never rounds: 1.2E+3 becomes 1200 with scale 0.
    jobject whole = nullptr;
    rc = JC_CallObjectMethod(env, stripped, nullptr, "setScale", "(I)Ljava/math/BigDecimal;",
                             &whole, jint{0});
    env->DeleteLocalRef(stripped);
    stripped = whole;
  }
  // On any failure *value stays the caller's original reference; only the intermediate value is
  // released here.
  if (rc != 0) {
    if (stripped != nullptr) env->DeleteLocalRef(stripped);
    return rc;
  }
  // On success the references swap: the caller's old one is released, and *value now holds the new
  // value, which the caller releases in its place.
  env->DeleteLocalRef(*value);
  *value = stripped;
  return 0;
}

}  // namespace

namespace ResultSet {

uint32_t getString_5(JdbcStmt* s, jobject rs, int32_t column, char* buf, uint32_t size,
                     uint32_t* length) {
  JNIEnv* env = Env(s);
  jobject value = nullptr;
  // The column is read as an Object first to learn its class; a value of any other class is read a
  // second time below, through getString.
  uint32_t rc = JC_CallObjectMethod(env, rs, nullptr, "getObject", "(I)Ljava/lang/Object;", &value,
                                    static_cast<jint>(column));
  if (rc != 0) return Done(s, rc);
  // SQL NULL goes to TextInto as a null string rather than being read again.
  if (value == nullptr) return Done(s, TextInto(env, nullptr, 0, buf, size, length));
  jclass dec = JM_SystemClass(env, "java/math/BigDecimal");
  if (dec == nullptr) {
    env->DeleteLocalRef(value);
    return Done(s, ERR_GENERAL);
  }
  bool isDecimal = env->IsInstanceOf(value, dec);
  if (!isDecimal) {
    env->DeleteLocalRef(value);
    // The reference is released before the fallback, since the shared getString reads the column
    // itself.
    return getString(s, rs, column, buf, size, length);
  }
  // On failure AsWritten leaves value as it was, so it is released here; on success value is
  // already its replacement.
  if ((rc = AsWritten(env, &value)) != 0) {
    env->DeleteLocalRef(value);
    return Done(s, rc);
  }
  jobject text = nullptr;
  // toPlainString writes no exponent: 1.2E+3 comes out as "1200".
  rc = JC_CallObjectMethod(env, value, nullptr, "toPlainString", "()Ljava/lang/String;", &text);
  env->DeleteLocalRef(value);
  if (rc != 0) return Done(s, rc);
  // Mode 0 is passed here rather than Utf(s) as the column label below uses, since plain decimal
  // text holds only digits, a sign and a point.
  return Done(s, TextInto(env, static_cast<jstring>(text), 0, buf, size, length));
}

uint32_t getMetaData(JdbcStmt* s, jobject rs, jobject* md) {
  return Done(s, JC_CallObjectMethod(Env(s), rs, nullptr, "getMetaData",
                                     "()Ljava/sql/ResultSetMetaData;", md));
}

// Calls through the method handle JM_RsClose instead of looking up "close" by name, as the other
// wrappers here do.
uint32_t close(JdbcStmt* s, jobject rs) { return Done(s, JM_CallVoid(Env(s), rs, JM_RsClose)); }

// Per JDBC the row count is only a hint to the driver, and 0 leaves the choice to it.
uint32_t setFetchSize(JdbcStmt* s, jobject rs, int32_t rows) {
  return Done(
      s, JC_CallVoidMethod(Env(s), rs, nullptr, "setFetchSize", "(I)V", static_cast<jint>(rows)));
}

// *more becomes 0 once the cursor has moved past the last row.
uint32_t next(JdbcStmt* s, jobject rs, uint8_t* more) {
  return Done(s, JC_CallBooleanMethod(Env(s), rs, nullptr, "next", "()Z", more));
}

}  // namespace ResultSet

namespace ResultSetMetaData {

namespace {

// The wrappers below pass the JDBC method's name; column is the 1-based index that JDBC expects.
uint32_t IntOf(JdbcStmt* s, jobject md, const char* name, int32_t column, int32_t* out) {
  return Done(s,
              JC_CallIntMethod(Env(s), md, nullptr, name, "(I)I", out, static_cast<jint>(column)));
}

uint32_t BoolOf(JdbcStmt* s, jobject md, const char* name, int32_t column, uint8_t* out) {
  return Done(
      s, JC_CallBooleanMethod(Env(s), md, nullptr, name, "(I)Z", out, static_cast<jint>(column)));
}

uint32_t TextOf(JdbcStmt* s, jobject md, const char* name, int32_t column, char** out) {
  // Cleared first, so that a failed call leaves the caller no stale pointer to free.
  if (out != nullptr) *out = nullptr;
  jobject str = nullptr;
  uint32_t rc = JC_CallObjectMethod(Env(s), md, nullptr, name, "(I)Ljava/lang/String;", &str,
                                    static_cast<jint>(column));
  if (rc != 0) return Done(s, rc);
  // The text is converted in the statement's text mode, Utf(s).
  return TextOut(Env(s), static_cast<jstring>(str), Utf(s), out);
}

}  // namespace

// getColumnCount takes no column, so it makes the call itself rather than going through IntOf.
uint32_t getColumnCount(JdbcStmt* s, jobject md, int32_t* count) {
  return Done(s, JC_CallIntMethod(Env(s), md, nullptr, "getColumnCount", "()I", count));
}
uint32_t getColumnDisplaySize(JdbcStmt* s, jobject md, int32_t column, int32_t* size) {
  return IntOf(s, md, "getColumnDisplaySize", column, size);
}
uint32_t getColumnType(JdbcStmt* s, jobject md, int32_t column, int32_t* type) {
  return IntOf(s, md, "getColumnType", column, type);
}
uint32_t getPrecision(JdbcStmt* s, jobject md, int32_t column, int32_t* precision) {
  return IntOf(s, md, "getPrecision", column, precision);
}
uint32_t getScale(JdbcStmt* s, jobject md, int32_t column, int32_t* scale) {
  return IntOf(s, md, "getScale", column, scale);
}
uint32_t isNullable(JdbcStmt* s, jobject md, int32_t column, int32_t* nullable) {
  return IntOf(s, md, "isNullable", column, nullable);
}
uint32_t isCaseSensitive(JdbcStmt* s, jobject md, int32_t column, uint8_t* value) {
  return BoolOf(s, md, "isCaseSensitive", column, value);
}
uint32_t isAutoIncrement(JdbcStmt* s, jobject md, int32_t column, uint8_t* value) {
  return BoolOf(s, md, "isAutoIncrement", column, value);
}
uint32_t isSearchable(JdbcStmt* s, jobject md, int32_t column, uint8_t* value) {
  return BoolOf(s, md, "isSearchable", column, value);
}
uint32_t isReadOnly(JdbcStmt* s, jobject md, int32_t column, uint8_t* value) {
  return BoolOf(s, md, "isReadOnly", column, value);
}
uint32_t isWritable(JdbcStmt* s, jobject md, int32_t column, uint8_t* value) {
  return BoolOf(s, md, "isWritable", column, value);
}

uint32_t getColumnLabel(JdbcStmt* s, jobject md, int32_t column, char* name) {
  jobject str = nullptr;
  uint32_t rc = JC_CallObjectMethod(Env(s), md, nullptr, "getColumnLabel", "(I)Ljava/lang/String;",
                                    &str, static_cast<jint>(column));
  // On failure name is emptied, so a caller that ignores the code still reads a terminated string.
  if (rc != 0) {
    if (name != nullptr) name[0] = '\0';
    return Done(s, rc);
  }
  // The buffer is taken to hold COLDESC_NAME_CHARS bytes plus the NUL, and no length is asked for.
  return Done(s, TextInto(Env(s), static_cast<jstring>(str), Utf(s), name,
                          static_cast<uint32_t>(COLDESC_NAME_CHARS + 1), nullptr));
}

// The char** form gives an allocated copy, while the char* form above fills a fixed buffer.
uint32_t getColumnLabel(JdbcStmt* s, jobject md, int32_t column, char** label) {
  return TextOf(s, md, "getColumnLabel", column, label);
}

uint32_t getColumnName(JdbcStmt* s, jobject md, int32_t column, char** name) {
  return TextOf(s, md, "getColumnName", column, name);
}

uint32_t getColumnTypeName(JdbcStmt* s, jobject md, int32_t column, char** name) {
  return TextOf(s, md, "getColumnTypeName", column, name);
}

uint32_t getTableName(JdbcStmt* s, jobject md, int32_t column, char** name) {
  return TextOf(s, md, "getTableName", column, name);
}

uint32_t getSchemaName(JdbcStmt* s, jobject md, int32_t column, char** name) {
  return TextOf(s, md, "getSchemaName", column, name);
}

}  // namespace ResultSetMetaData
