// Conversions shared by the JDBC method wrappers.
#include "drv_jdbc/j-wrap-impl.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "drv_jdbc/j-methods.h"
#include "drv_jdbc/j-sqltypes.h"
#include "util/errcodes.h"
#include "util/log.h"
#include "util/textconv.h"

namespace wrapimpl {

namespace {

// Frees the record's buffer and resets it to empty, so each long-value conversion starts from an
// empty record and a null input or early failure leaves it empty.
void FreeLong(JC_LongValue* value) {
  std::free(value->value);
  value->value = nullptr;
  value->length = 0;
}

}  // namespace

void LogNoMemory() {
  log_message(LOG_LEVEL_ERROR, __FILE__, __LINE__, "Memory allocation failure");
}

uint32_t TextInto(JNIEnv* env, jstring str, uint32_t utf, char* buf, uint32_t size,
                  uint32_t* length) {
  // Outputs are reset before the null check, so a null str gives empty text and length 0 with
  // result 0.
  if (length != nullptr) *length = 0;
  if (buf != nullptr && size > 0) buf[0] = '\0';
  if (str == nullptr) return 0;
  JC_JavaText t;
  // On a failed read str is still released, so every path consumes it.
  if (JC_GetText(env, str, &t, utf) != 0) {
    JC_DeleteLocal(env, str);
    return ERR_GENERAL;
  }
  uint32_t n = 0;
  // With no buffer or size 0 the string is still read and released, but nothing is copied and
  // *length stays 0.
  if (buf != nullptr && size > 0) {
    // utf8_prefix_len bounds the copy to size - 1 bytes, so the NUL always fits at buf[n].
    n = static_cast<uint32_t>(utf8_prefix_len(t.chars, t.length, size - 1));
    if (n != 0) std::memcpy(buf, t.chars, n);
    buf[n] = '\0';
  }
  if (length != nullptr) *length = n;
  JC_ReleaseText(env, &t);
  JC_DeleteLocal(env, str);
  return 0;
}

uint32_t TextIntoW(JNIEnv* env, jstring str, char16_t* buf, uint32_t size, uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (buf != nullptr && size > 0) buf[0] = 0;
  if (str == nullptr) return 0;
  auto total = static_cast<uint32_t>(env->GetStringLength(str));
  uint32_t n = 0;
  if (buf != nullptr && size > 0) {
    // n is the units that fit beside the terminator: total 5 with size 4 gives n = 3, and if
    // buf[2] is a high surrogate n drops to 2; when the whole string fits, n equals total and no
    // unit is dropped.
    n = total < size - 1 ? total : size - 1;
    if (n != 0) {
      env->GetStringRegion(str, 0, static_cast<jsize>(n), reinterpret_cast<jchar*>(buf));
      // Never keep half of a surrogate pair.
      if (n < total && buf[n - 1] >= 0xD800 && buf[n - 1] <= 0xDBFF) --n;
    }
    buf[n] = 0;
  }
  if (length != nullptr) *length = n;
  JC_DeleteLocal(env, str);
  // A pending exception from GetStringLength or GetStringRegion turns into ERR_GENERAL; buf has
  // still been terminated.
  return env->ExceptionCheck() ? ERR_GENERAL : 0;
}

uint32_t TextLong(JNIEnv* env, jstring str, uint32_t utf, JC_LongValue* value) {
  FreeLong(value);
  if (str == nullptr) return 0;
  JC_JavaText t;
  if (JC_GetText(env, str, &t, utf) != 0) {
    JC_DeleteLocal(env, str);
    return ERR_GENERAL;
  }
  // One extra zeroed byte keeps value NUL-terminated, even for empty text.
  char* buf = static_cast<char*>(std::calloc(t.length + 1, 1));
  uint32_t rc = 0;
  // On allocation failure the record stays empty and the Java text is still released.
  if (buf == nullptr) {
    rc = ERR_NO_MEMORY;
  } else {
    if (t.length != 0) std::memcpy(buf, t.chars, t.length);
    value->value = buf;
    value->length = t.length;
  }
  JC_ReleaseText(env, &t);
  JC_DeleteLocal(env, str);
  return rc;
}

uint32_t TextLongW(JNIEnv* env, jstring str, JC_LongValue* value) {
  FreeLong(value);
  if (str == nullptr) return 0;
  // length counts UTF-16 units, not bytes; the buffer holds n + 1 units, so it ends with a zero
  // unit.
  auto n = static_cast<uint32_t>(env->GetStringLength(str));
  auto* buf = static_cast<char16_t*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char16_t)));
  if (buf == nullptr) {
    JC_DeleteLocal(env, str);
    return ERR_NO_MEMORY;
  }
  if (n != 0) env->GetStringRegion(str, 0, static_cast<jsize>(n), reinterpret_cast<jchar*>(buf));
  value->value = buf;
  value->length = n;
  JC_DeleteLocal(env, str);
  return env->ExceptionCheck() ? ERR_GENERAL : 0;
}

uint32_t BytesInto(JNIEnv* env, jbyteArray arr, void* buf, uint32_t size, uint32_t* length) {
  uint32_t n = 0;
  if (arr != nullptr) {
    // The copy is capped at size: a 5-byte array into size 8 copies 5 and zero-fills 3, giving
    // length 5; a 10-byte array gives length 8.
    auto total = static_cast<uint32_t>(env->GetArrayLength(arr));
    n = total < size ? total : size;
    if (n != 0 && buf != nullptr)
      env->GetByteArrayRegion(arr, 0, static_cast<jsize>(n), static_cast<jbyte*>(buf));
    JC_DeleteLocal(env, arr);
  }
  // A null arr leaves n at 0, so the whole buffer is zeroed and length is 0.
  if (buf != nullptr && size > n) std::memset(static_cast<char*>(buf) + n, 0, size - n);
  if (length != nullptr) *length = n;
  return env->ExceptionCheck() ? ERR_GENERAL : 0;
}

uint32_t BytesLong(JNIEnv* env, jbyteArray arr, JC_LongValue* value) {
  FreeLong(value);
  if (arr == nullptr) return 0;
  auto n = static_cast<uint32_t>(env->GetArrayLength(arr));
  // At least one byte is allocated, so an empty array still gives a non-null value with length 0.
  void* buf = std::calloc(n != 0 ? n : 1, 1);
  if (buf == nullptr) {
    JC_DeleteLocal(env, arr);
    return ERR_NO_MEMORY;
  }
  if (n != 0) env->GetByteArrayRegion(arr, 0, static_cast<jsize>(n), static_cast<jbyte*>(buf));
  value->value = buf;
  value->length = n;
  JC_DeleteLocal(env, arr);
  return env->ExceptionCheck() ? ERR_GENERAL : 0;
}

char* TextDup(JNIEnv* env, jstring str, uint32_t utf) {
  // A null string gives a fresh empty string, not null, so null is left to mean a failed copy.
  if (str == nullptr) return static_cast<char*>(std::calloc(1, 1));
  char* copy = JC_GetTextCopy(env, str, utf);
  JC_DeleteLocal(env, str);
  return copy;
}

uint32_t TextOut(JNIEnv* env, jstring str, uint32_t utf, char** out) {
  char* copy = TextDup(env, str, utf);
  if (copy == nullptr) {
    LogNoMemory();
    return ERR_NO_MEMORY;
  }
  // A null out discards the copy, though str has still been consumed.
  if (out != nullptr)
    *out = copy;
  else
    std::free(copy);
  return 0;
}

namespace {

// Calls each named no-argument int getter in turn, stopping at the first failure; entries after it
// are left unset.
uint32_t Ints(JNIEnv* env, jobject obj, const char* const* names, int32_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t rc = JC_CallIntMethod(env, obj, nullptr, names[i], "()I", &out[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

uint32_t DateParts(JNIEnv* env, jobject d, JC_Date* out) {
  *out = JC_Date{0, 0, 0};
  if (d == nullptr) return 0;
  static const char* const kNames[] = {"getYear", "getMonth", "getDate"};
  int32_t v[3];
  // java.util.Date counts years from 1900 and months from 0, so a raw year y and month m are
  // stored as y + 1900 and m + 1.
  uint32_t rc = Ints(env, d, kNames, v, 3);
  JC_DeleteLocal(env, d);
  if (rc != 0) return rc;
  *out = JC_Date{static_cast<int16_t>(v[0] + 1900), static_cast<uint16_t>(v[1] + 1),
                 static_cast<uint16_t>(v[2])};
  return 0;
}

uint32_t TimeParts(JNIEnv* env, jobject t, JC_Time* out) {
  *out = JC_Time{0, 0, 0, 0, 0};
  if (t == nullptr) return 0;
  static const char* const kNames[] = {"getHours", "getMinutes", "getSeconds"};
  int32_t v[3];
  uint32_t rc = Ints(env, t, kNames, v, 3);
  JC_DeleteLocal(env, t);
  if (rc != 0) return rc;
  *out = JC_Time{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                 static_cast<uint16_t>(v[2]), 0, 0};
  return 0;
}

uint32_t TimestampParts(JNIEnv* env, jobject ts, JC_Timestamp* out) {
  *out = JC_Timestamp{0, 0, 0, 0, 0, 0, 0};
  if (ts == nullptr) return 0;
  // getNanos fills the last field as nanoseconds, stored unscaled.
  static const char* const kNames[] = {"getYear",    "getMonth",   "getDate", "getHours",
                                       "getMinutes", "getSeconds", "getNanos"};
  int32_t v[7];
  uint32_t rc = Ints(env, ts, kNames, v, 7);
  JC_DeleteLocal(env, ts);
  if (rc != 0) return rc;
  *out = JC_Timestamp{static_cast<int16_t>(v[0] + 1900), static_cast<uint16_t>(v[1] + 1),
                      static_cast<uint16_t>(v[2]),       static_cast<uint16_t>(v[3]),
                      static_cast<uint16_t>(v[4]),       static_cast<uint16_t>(v[5]),
                      static_cast<uint32_t>(v[6])};
  return 0;
}

namespace {

// Finds the class and constructor (logging what is missing), then builds.
jobject Construct(JNIEnv* env, const char* cls, const char* label, const char* sig, ...) {
  // Each failure path returns null; lookup failures clear their exception and log, while a
  // throwing constructor leaves its exception pending for the caller.
  if (env == nullptr) return nullptr;
  jclass c = JM_SystemClass(env, cls);
  if (c == nullptr) {
    env->ExceptionClear();
    log_message(LOG_LEVEL_ERROR, __FILE__, __LINE__, "Can't find %s class", label);
    return nullptr;
  }
  jmethodID ctor = JM_MethodOf(env, nullptr, c, "<init>", sig);
  if (ctor == nullptr) {
    env->ExceptionClear();
    log_message(LOG_LEVEL_ERROR, __FILE__, __LINE__, "Can't find <init> class in %s class", label);
    return nullptr;
  }
  va_list ap;
  // The remaining arguments go to NewObjectV as a va_list, so each must already be the jint the
  // signature names.
  va_start(ap, sig);
  jobject obj = env->NewObjectV(c, ctor, ap);
  va_end(ap);
  return obj;
}

}  // namespace

jobject NewSqlDate(JNIEnv* env, const JC_Timestamp* v) {
  // The inverse of DateParts: year - 1900 and month - 1 for the three-int java.sql.Date
  // constructor.
  return Construct(env, "java/sql/Date", "Date", "(III)V", static_cast<jint>(v->year - 1900),
                   static_cast<jint>(v->month - 1), static_cast<jint>(v->day));
}

jobject NewSqlTime(JNIEnv* env, const JC_Timestamp* v) {
  // Only hour, minute and second are passed; the fraction is not carried into the Time.
  return Construct(env, "java/sql/Time", "Time", "(III)V", static_cast<jint>(v->hour),
                   static_cast<jint>(v->minute), static_cast<jint>(v->second));
}

jobject NewSqlTimestamp(JNIEnv* env, const JC_Timestamp* v) {
  // fraction is passed as the nanoseconds argument of the seven-int constructor.
  return Construct(
      env, "java/sql/Timestamp", "Timestamp", "(IIIIIII)V", static_cast<jint>(v->year - 1900),
      static_cast<jint>(v->month - 1), static_cast<jint>(v->day), static_cast<jint>(v->hour),
      static_cast<jint>(v->minute), static_cast<jint>(v->second), static_cast<jint>(v->fraction));
}

namespace {

// One java.time factory: its class (kept for the life of the VM by
// JM_SystemClass) and static method, looked up once.
struct TimeFactory {
  jclass cls = nullptr;
  // Stays null when the class or its static of method cannot be found; NewLocalDateTime then gives
  // null.
  jmethodID of = nullptr;
};

TimeFactory FindFactory(JNIEnv* env, const char* cls, const char* sig) {
  TimeFactory f;
  f.cls = JM_SystemClass(env, cls);
  // of is looked up only when the class was found; a failed GetStaticMethodID leaves a Java
  // exception pending that is not cleared here.
  if (f.cls != nullptr) f.of = env->GetStaticMethodID(f.cls, "of", sig);
  return f;
}

const TimeFactory& LocalFactory(JNIEnv* env, int32_t jdbcType) {
  // The three statics are initialized once, on the first call for any type, with that call's env;
  // a failed lookup stays failed for the rest of the process.
  static const TimeFactory date =
      FindFactory(env, "java/time/LocalDate", "(III)Ljava/time/LocalDate;");
  static const TimeFactory time =
      FindFactory(env, "java/time/LocalTime", "(IIII)Ljava/time/LocalTime;");
  static const TimeFactory stamp =
      FindFactory(env, "java/time/LocalDateTime", "(IIIIIII)Ljava/time/LocalDateTime;");
  // Any type other than JDBC_DATE or JDBC_TIME picks the LocalDateTime factory.
  return jdbcType == JDBC_DATE ? date : jdbcType == JDBC_TIME ? time : stamp;
}

}  // namespace

jobject NewLocalDateTime(JNIEnv* env, const JC_Timestamp* v, int32_t jdbcType) {
  if (env == nullptr || v == nullptr) return nullptr;
  const TimeFactory& f = LocalFactory(env, jdbcType);
  if (f.of == nullptr) return nullptr;
  // java.time counts months from 1, so the record's fields pass unchanged, unlike NewSqlDate;
  // fraction is the nanosecond argument of LocalTime and LocalDateTime.
  const auto y = static_cast<jint>(v->year), mo = static_cast<jint>(v->month),
             d = static_cast<jint>(v->day), h = static_cast<jint>(v->hour),
             mi = static_cast<jint>(v->minute), s = static_cast<jint>(v->second),
             n = static_cast<jint>(v->fraction);
  jobject value = jdbcType == JDBC_DATE ? env->CallStaticObjectMethod(f.cls, f.of, y, mo, d)
                  : jdbcType == JDBC_TIME
                      ? env->CallStaticObjectMethod(f.cls, f.of, h, mi, s, n)
                      : env->CallStaticObjectMethod(f.cls, f.of, y, mo, d, h, mi, s, n);
  // A refused field, such as month 13, throws; any value is dropped and the exception is left
  // pending.
  if (env->ExceptionCheck()) {
    JC_DeleteLocal(env, value);
    return nullptr;
  }
  return value;
}

jobject OpenWorkSavepoint(JNIEnv* env, jobject conn) {
  if (env == nullptr || conn == nullptr) return nullptr;
  // autoCommit starts at 1, so a failed getAutoCommit also means no savepoint.
  uint8_t autoCommit = 1;
  jobject savepoint = nullptr;
  if (JC_CallBooleanMethod(env, conn, nullptr, "getAutoCommit", "()Z", &autoCommit) == 0 &&
      autoCommit == 0)
    JC_CallObjectMethod(env, conn, nullptr, "setSavepoint", "()Ljava/sql/Savepoint;", &savepoint);
  // Any exception from either call is cleared; the caller sees only a null savepoint.
  if (env->ExceptionCheck()) env->ExceptionClear();
  return savepoint;
}

void EndWorkSavepoint(JNIEnv* env, jobject conn, jobject savepoint, bool undo) {
  // There is nothing to end without a savepoint, as under auto-commit.
  if (env == nullptr || savepoint == nullptr) return;
  if (undo) JC_CallVoidMethod(env, conn, nullptr, "rollback", "(Ljava/sql/Savepoint;)V", savepoint);
  if (env->ExceptionCheck()) env->ExceptionClear();
  // The savepoint is released even when the rollback failed, and its local reference is deleted
  // last.
  JC_CallVoidMethod(env, conn, nullptr, "releaseSavepoint", "(Ljava/sql/Savepoint;)V", savepoint);
  if (env->ExceptionCheck()) env->ExceptionClear();
  JC_DeleteLocal(env, savepoint);
}

}  // namespace wrapimpl
