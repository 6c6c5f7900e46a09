// A result's column descriptions read in one Java call (QMRDescribe): the
// same getters the column-by-column read makes, ten or more a column, run
// on the Java side, their answers brought back in two arrays.
#include <jni.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "drv_jdbc/j-carried.h"
#include "drv_jdbc/j-classload.h"
#include "drv_jdbc/j-exec.h"
#include "drv_jdbc/j-jni.h"
#include "drv_jdbc/j-stmt.h"
#include "util/log.h"

namespace {

using jexec::ColumnShape;

using namespace jexec;  // the answer's layout

// Each column takes kInts ints in the first answer array and kTexts texts in the second, with
// column i starting at kInts * i and kTexts * i.
constexpr jsize kInts = kDescribeInts;
constexpr jsize kTexts = kDescribeTexts;

// Turning this off (SetDescribeInOneCall) makes DescribeInOneCall answer false at once, so
// DescribeFrom reads the columns one by one; it is atomic because it is set and read without a
// lock.
std::atomic<bool> gOneCall{true};
// A tally of results that Fill described completely; relaxed order is enough because nothing else
// is ordered by it.
std::atomic<uint64_t> gDescribed{0};

struct DescribeClass {
  jclass cls = nullptr;  // global reference
  jmethodID describe = nullptr;
  jmethodID attributes = nullptr;
};

// Both static methods must resolve; if either signature is missing, the answer is false.
bool Resolve(JNIEnv* env, jclass local, DescribeClass* c) {
  c->describe = env->GetStaticMethodID(local, "describe",
                                       "(Ljava/sql/ResultSetMetaData;)[Ljava/lang/Object;");
  c->attributes = env->GetStaticMethodID(local, "attributes",
                                         "(Ljava/sql/ResultSetMetaData;I)[Ljava/lang/Object;");
  return c->describe != nullptr && c->attributes != nullptr;
}

CarriedClass<DescribeClass> gClass("QMRDescribe", "columns are described one by one",
                                   &JC_GetDescribeClass, &Resolve);

// Callers treat null as the support class not being available.
const DescribeClass* Class(JNIEnv* env) { return gClass.Get(env); }

// A malloc copy of texts[i] (empty text for null); null when it cannot be
// made.
char* TextAt(JNIEnv* env, jobjectArray texts, jsize i, uint32_t utf) {
  // Reading the element can raise an exception, such as an index outside the array, so this is
  // checked before the reference is used.
  auto str = static_cast<jstring>(env->GetObjectArrayElement(texts, i));
  if (env->ExceptionCheck()) return nullptr;
  // A null element becomes a one-byte zeroed buffer, the empty text, so every slot that is filled
  // can be freed the same way.
  char* copy =
      str != nullptr ? JC_GetTextCopy(env, str, utf) : static_cast<char*>(std::calloc(1, 1));
  JC_DeleteLocal(env, str);
  return copy;
}

// The name, table and schema of column i into d. False when a text cannot
// be copied.
bool SetTexts(JNIEnv* env, jobjectArray texts, jsize i, uint32_t utf, JdbcColDesc* d,
              std::string* label) {
  // Zero-initialised so that the loop at the end frees only what was copied when an earlier copy
  // failed and stopped the filling.
  char* t[kTexts] = {};
  bool ok = true;
  for (jsize k = 0; k < kTexts && ok; ++k) ok = (t[k] = TextAt(env, texts, kTexts * i + k, utf));
  const char* table = ok ? t[kDescribeTable] : nullptr;
  const char* schema = ok ? t[kDescribeSchema] : nullptr;
  if (ok) ok = ColDescSetName(d, t[kDescribeLabel]) == 0;
  if (ok && label != nullptr) *label = t[kDescribeLabel];
  // Table and schema are kept only when non-empty, as ReadColumnSource does in the
  // column-by-column read.
  if (ok && table[0] != '\0') ok = ColDescSetText(d, COLDESC_TABLE, table) == 0;
  if (ok && schema[0] != '\0') ok = ColDescSetText(d, COLDESC_SCHEMA, schema) == 0;
  for (char* text : t) std::free(text);
  return ok;
}

// The descriptions of the answer's columns; false (nothing kept) when the
// arrays do not have the layout or a text cannot be copied.
bool Fill(JdbcStmt* s, jintArray ints, jobjectArray texts, std::vector<ColumnShape>* shapes) {
  JNIEnv* env = s->jniEnv;
  // The integer division truncates, so an ints array whose length is not a multiple of kInts fails
  // the exact-length check below.
  const jsize n = env->GetArrayLength(ints) / kInts;
  if (env->GetArrayLength(ints) != kInts * n || env->GetArrayLength(texts) != kTexts * n)
    return false;
  // With no columns the answer is true, but s->cols is left as it is and STMT_COLS_DESCRIBED is
  // not set.
  if (n == 0) return true;
  std::vector<jint> v(static_cast<size_t>(kInts * n));
  env->GetIntArrayRegion(ints, 0, kInts * n, v.data());
  JdbcColDesc* descs = ColDescAlloc(static_cast<uint16_t>(n));
  if (descs == nullptr) return false;
  const DescribeRules rules = describeRulesOf(s);
  // The shapes are gathered here and handed out only after every column has succeeded, so a
  // failure leaves *shapes untouched.
  std::vector<ColumnShape> got(static_cast<size_t>(n));
  for (jsize i = 0; i < n; ++i) {
    const jint* c = &v[static_cast<size_t>(kInts * i)];
    ColumnFacts& f = got[static_cast<size_t>(i)].facts;
    const jint flags = c[kDescribeFlags];
    f.javaType = c[kDescribeType];
    f.displaySize = c[kDescribeDisplaySize];
    f.scale = c[kDescribeScale];
    f.precision = c[kDescribePrecision];
    f.guid = (flags & kDescribeGuid) != 0;
    // Money, zoned and interval flags count only on a PostgreSQL connection, just as
    // ReadColumnShape asks for those type names only there.
    f.money = (flags & kDescribeMoney) != 0 && jexec::PgTypeNames(s);
    f.zoned = (flags & kDescribeZoned) != 0 && jexec::PgTypeNames(s);
    f.floating = (flags & kDescribeFloating) != 0;
    f.interval = (flags & kDescribeInterval) != 0 && jexec::PgTypeNames(s);
    // On failure every description allocated so far is freed, and s keeps its old columns.
    if (!SetTexts(env, texts, i, s->wide, &descs[i], &got[static_cast<size_t>(i)].label)) {
      ColDescFree(descs, static_cast<uint16_t>(n));
      return false;
    }
    // FinishColumn comes after SetTexts because it reads the column's table text to decide whether
    // the column is updatable.
    jexec::FinishColumn(f, rules, c[kDescribeNullable], (flags & kDescribeReadOnly) != 0,
                        &descs[i]);
  }
  // Commits the result only once all n columns are filled.
  if (shapes != nullptr) shapes->insert(shapes->end(), got.begin(), got.end());
  s->cols = descs;
  s->colCount = static_cast<uint16_t>(n);
  stmtColsReplaced(s);
  s->flags |= STMT_COLS_DESCRIBED;
  gDescribed.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace

namespace jexec {

void SetDescribeInOneCall(bool on) { gOneCall = on; }
uint64_t DescribedInOneCall() { return gDescribed.load(std::memory_order_relaxed); }

bool DescribeInOneCall(JdbcStmt* s, jobject md, std::vector<ColumnShape>* shapes) {
  JNIEnv* env = s->jniEnv;
  // If there is no environment, the switch is off, or the class is missing, the answer is false
  // and the caller reads column by column.
  const DescribeClass* k = env != nullptr && gOneCall ? Class(env) : nullptr;
  if (k == nullptr) return false;
  auto answer = static_cast<jobjectArray>(env->CallStaticObjectMethod(k->cls, k->describe, md));
  // The exception is cleared and false is returned; the column-by-column fallback then makes the
  // same getter calls.
  if (env->ExceptionCheck() || answer == nullptr) {
    // The column-by-column read meets the same failure and reports it.
    env->ExceptionClear();
    JC_DeleteLocal(env, answer);
    return false;
  }
  // Element 0 holds the ints and element 1 holds the texts.
  auto ints = static_cast<jintArray>(env->GetObjectArrayElement(answer, 0));
  auto texts = static_cast<jobjectArray>(env->GetObjectArrayElement(answer, 1));
  const bool done =
      !env->ExceptionCheck() && ints != nullptr && texts != nullptr && Fill(s, ints, texts, shapes);
  // Clears any exception left by the element reads or by Fill's array calls, whichever step
  // stopped.
  env->ExceptionClear();
  JC_DeleteLocal(env, texts);
  JC_DeleteLocal(env, ints);
  JC_DeleteLocal(env, answer);
  return done;
}

// Unlike DescribeInOneCall, this ignores the one-call switch. Any failure gives an empty
// ColumnAnswers.
ColumnAnswers ReadColumnAnswers(JdbcStmt* s, jobject md, uint16_t n) {
  ColumnAnswers out;
  JNIEnv* env = s->jniEnv;
  const DescribeClass* k = env != nullptr ? Class(env) : nullptr;
  if (k == nullptr || md == nullptr || n == 0) return out;
  auto answer = static_cast<jobjectArray>(
      env->CallStaticObjectMethod(k->cls, k->attributes, md, static_cast<jint>(n)));
  if (env->ExceptionCheck() || answer == nullptr) {
    env->ExceptionClear();
    JC_DeleteLocal(env, answer);
    return out;
  }
  auto ints = static_cast<jintArray>(env->GetObjectArrayElement(answer, 0));
  auto names = static_cast<jobjectArray>(env->GetObjectArrayElement(answer, 1));
  auto bases = static_cast<jobjectArray>(env->GetObjectArrayElement(answer, 2));
  // The answer must hold exactly kAnswerInts ints per column and one type name and one base name
  // per column.
  const auto want = static_cast<jsize>(ColumnAnswers::kAnswerInts * n);
  bool ok = !env->ExceptionCheck() && ints != nullptr && names != nullptr && bases != nullptr &&
            env->GetArrayLength(ints) == want && env->GetArrayLength(names) == n &&
            env->GetArrayLength(bases) == n;
  std::vector<int32_t> v(ok ? static_cast<size_t>(want) : 0);
  if (ok) env->GetIntArrayRegion(ints, 0, want, reinterpret_cast<jint*>(v.data()));
  // Each column adds its type name and then its base name; the first text that cannot be copied
  // stops the loop.
  for (jsize i = 0; ok && i < n; ++i) {
    char* name = TextAt(env, names, i, s->wide);
    ok = name != nullptr;
    if (ok) out.typeNames.emplace_back(name);
    std::free(name);
    char* base = ok ? TextAt(env, bases, i, s->wide) : nullptr;
    ok = base != nullptr;
    if (ok) out.baseNames.emplace_back(base);
    std::free(base);
  }
  env->ExceptionClear();
  JC_DeleteLocal(env, bases);
  JC_DeleteLocal(env, names);
  JC_DeleteLocal(env, ints);
  JC_DeleteLocal(env, answer);
  // The ints are kept only on success; otherwise the name lists are emptied too, so a partial
  // answer is never returned.
  if (ok) {
    out.ints = std::move(v);
  } else {
    out.typeNames.clear();
    out.baseNames.clear();
  }
  return out;
}

}  // namespace jexec
