// Descriptor handles and their records.
#include "driver/desc.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "driver/dispatch.h"
#include "driver/ops.h"
#include "util/errcodes.h"

namespace {

using CallGuard = plat::Guard<plat::RecursiveMutex>;

// Objects registered in a table, read under the table's own lock (the
// caller holds the call lock, the lock order the dispatcher uses).
template <class Fn>
void ForEachSlot(HANDLE_TABLE* table, Fn fn) {
  // The table's lock is held across the whole scan. A slot reaches fn only when it has both a
  // nonzero tag and a non-null object, so empty or half-filled slots are skipped.
  HT_Guard tableLock(table);
  for (uint32_t i = 0; i < table->capacity; ++i)
    if (table->slots[i].tag != 0 && table->slots[i].object != nullptr) fn(table->slots[i].object);
}

// The nothrow new yields null instead of throwing; each caller checks for null and turns it into
// false or ERR_NO_MEMORY.
DescRec* NewRecord() { return new (std::nothrow) DescRec(); }

// Record 0, the bookmark record, is made when a record is first asked for:
// most statements never touch their descriptors' records at all.
bool EnsureRecord0(DescHandle* desc) {
  // A non-empty vector already starts with record 0, so record n always sits at index n.
  if (!desc->recs.empty()) return true;
  // The unique_ptr owns the record until push_back succeeds, so a throwing push_back frees it
  // rather than leaking it.
  std::unique_ptr<DescRec> rec0(NewRecord());
  if (rec0 == nullptr) return false;
  try {
    desc->recs.push_back(std::move(rec0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

const char* DESC_KindName(const DescHandle* desc) {
  switch (desc->kind) {
    case kDescIRD: return "IRD";
    case kDescARD: return "ARD";
    case kDescIPD: return "IPD";
    case kDescAPD: return "APD";
    case kDescExplicit: return "USER";
    default: return "UNKNOWN_DESC";
  }
}

// Allocation failure is posted on the statement when one is given, otherwise on the connection.
// With neither, the caller only sees the null return.
DescHandle* DESC_Alloc(uint16_t kind, uint16_t allocType, StmtHandle* stmt, ConnHandle* conn) {
  auto* desc = new (std::nothrow) DescHandle();
  if (desc == nullptr) {
    if (stmt != nullptr)
      Fail(stmt, ERR_NO_MEMORY);
    else if (conn != nullptr)
      Fail(conn, ERR_NO_MEMORY);
    return nullptr;
  }
  desc->kind = kind;
  desc->allocType = allocType;
  desc->stmt = stmt;
  // A statement's descriptor records no connection. Only statement-less descriptors keep conn, and
  // DESC_UsersOf and DESC_FreeExplicitOf find their owner through it.
  desc->conn = stmt != nullptr ? nullptr : conn;
  if (stmt != nullptr) {
    switch (kind) {
      // ARD and APD set both the implicit and the current slot, so DESC_Free can later restore the
      // current one from the implicit one. IRD and IPD have a single slot.
      case kDescARD: stmt->implicitArd = stmt->ard = desc; break;
      case kDescAPD: stmt->implicitApd = stmt->apd = desc; break;
      case kDescIRD: stmt->ird = desc; break;
      case kDescIPD: stmt->ipd = desc; break;
      default: break;
    }
  }
  return desc;
}

// The number is stored only when HT_Alloc returns 0. A failed registration leaves handle 0, which
// DESC_Free takes as nothing to remove from the table.
int DESC_Register(DescHandle* desc) {
  CallGuard g(DRV_CallLock());
  uint32_t number = 0;
  const int rc = HT_Alloc(&gDescTable, &number, desc);
  if (rc == 0) desc->handle = number;
  return rc;
}

std::vector<StmtHandle*> DESC_UsersOf(const DescHandle* desc, bool asArd) {
  std::vector<StmtHandle*> users;
  // Only explicit descriptors owned by a connection can be in use. Entries on the statement list
  // whose tag is not kTagStmt are skipped. The result is a vector, so callers iterate after the
  // lock is released.
  if (desc->kind != kDescExplicit || desc->conn == nullptr) return users;
  CallGuard g(DRV_CallLock());
  for (StmtHandle* s = desc->conn->firstStmt; s != nullptr; s = s->next) {
    if (s->tag != kTagStmt) continue;
    if ((asArd ? s->ard : s->apd) == desc) users.push_back(s);
  }
  return users;
}

void DESC_Free(DescHandle* desc) {
  if (desc->kind == kDescExplicit) {
    // Statements that use it go back to their own descriptors, which then
    // speak for the statement again.
    for (StmtHandle* s : DESC_UsersOf(desc, true)) {
      // The restored ARD's array size and bind type become the statement's rowset size and bind
      // type again.
      s->ard = s->implicitArd;
      if (s->ard != nullptr) DESC_RebindCols(s, s->ard);
    }
    for (StmtHandle* s : DESC_UsersOf(desc, false)) {
      // Rebinding to the implicit APD grows the IPD until it has a record for every APD record.
      s->apd = s->implicitApd;
      if (s->apd != nullptr) DESC_RebindParams(s, s->apd);
    }
  }
  {
    CallGuard g(DRV_CallLock());
    // Handle 0 means the descriptor was never registered or has already left the table.
    if (desc->handle != 0) HT_Free(&gDescTable, desc->handle);
    desc->handle = 0;
  }
  // Bindings and names are dropped from each record before the vector destroys the records.
  for (auto& rec : desc->recs) DESC_RecClear(rec.get());
  desc->recs.clear();
  DIAG_Clear(&desc->diag);
  // The tag is marked released before delete.
  desc->tag = kTagReleased;
  delete desc;
}

void DESC_FreeExplicitOf(ConnHandle* conn) {
  std::vector<DescHandle*> mine;
  {
    CallGuard g(DRV_CallLock());
    // Candidates are only collected during the scan and freed afterwards, because DESC_Free
    // removes each one from this same table through HT_Free.
    ForEachSlot(&gDescTable, [&](void* o) {
      auto* d = static_cast<DescHandle*>(o);
      if (d->tag == kTagDesc && d->kind == kDescExplicit && d->conn == conn) mine.push_back(d);
    });
  }
  for (DescHandle* d : mine) DESC_Free(d);
}

int DESC_Count(const DescHandle* desc) {
  // Record 0 is not counted. Both an empty vector and one holding only record 0 give 0; a vector
  // of size 4 gives 3.
  return desc->recs.empty() ? 0 : static_cast<int>(desc->recs.size()) - 1;
}

DescRec* DESC_GetRec(DescHandle* desc, int n) {
  // Only record 0 is created here. A record n above the count gives null, so callers grow the
  // descriptor first with DESC_Grow.
  if (n < 0 || (n == 0 && !EnsureRecord0(desc))) return nullptr;
  if (static_cast<size_t>(n) >= desc->recs.size()) return nullptr;
  return desc->recs[static_cast<size_t>(n)].get();
}

void DESC_RecInit(const DescHandle* desc, DescRec* rec) {
  // Application descriptors start each record as SQL_C_DEFAULT with no buffers, and IPD records
  // start as input parameters. IRD and explicit descriptors get no initialisation here.
  switch (desc->kind) {
    case kDescARD:
    case kDescAPD:
      rec->type = SQL_C_DEFAULT;
      rec->conciseType = SQL_C_DEFAULT;
      rec->data = nullptr;
      rec->indicator = nullptr;
      rec->octetLengthPtr = nullptr;
      break;
    case kDescIPD: rec->paramType = SQL_PARAM_INPUT; break;
    default: break;
  }
}

int DESC_Grow(DescHandle* desc, int n) {
  // Record 0 must exist before appending, so the first appended record lands at index 1. For
  // example, empty with n=2: record 0 is made, two records are added, the vector has size 3 and
  // the count is 2.
  if (DESC_Count(desc) < n && !EnsureRecord0(desc)) return ERR_NO_MEMORY;
  while (DESC_Count(desc) < n) {
    DescRec* rec = NewRecord();
    if (rec == nullptr) return ERR_NO_MEMORY;
    DESC_RecInit(desc, rec);
    try {
      desc->recs.emplace_back(rec);
    } catch (const std::bad_alloc&) {
      delete rec;
      return ERR_NO_MEMORY;
    }
    // count is updated after each record, so when a later allocation fails it still matches the
    // records that were made.
    desc->count = static_cast<int16_t>(DESC_Count(desc));
  }
  // DESC_Truncate leaves count alone, so count can lag the records. Here it is raised to n when
  // below it and never lowered.
  if (desc->count < n) desc->count = static_cast<int16_t>(n);
  return 0;
}

void DESC_Truncate(DescHandle* desc, int n) {
  // A negative n is treated as 0. Records are popped from the end; record 0 is never removed.
  // desc->count is left for the caller to set.
  if (n < 0) n = 0;
  while (DESC_Count(desc) > n) {
    DESC_RecClear(desc->recs.back().get());
    desc->recs.pop_back();
  }
}

void DESC_RecClear(DescRec* rec) {
  rec->data = nullptr;
  rec->indicator = nullptr;
  rec->octetLengthPtr = nullptr;
  // Swapping with an empty string releases the name's storage, not just its length.
  std::string().swap(rec->name);
}

int DESC_RebindCols(StmtHandle* stmt, DescHandle* ard) {
  // The bind offset, the row operation array and the bound columns are read
  // from the current ARD itself; the rowset size and the row bind type are
  // kept by the statement and follow the descriptor now in use.
  if (ard->arraySize == 0 || ard->arraySize > std::numeric_limits<uint32_t>::max())
    return ERR_GENERAL;
  stmt->cursor.rowsetSize = static_cast<uint32_t>(ard->arraySize);
  stmt->bindType = ard->bindType;
  return 0;
}

int DESC_RebindParams(StmtHandle* stmt, DescHandle* apd) {
  if (apd->arraySize == 0) return ERR_GENERAL;
  // Every bound parameter needs its implementation record.
  DescHandle* ipd = stmt->ipd;
  // Each APD record gets a matching IPD record. A growth failure is posted on the statement, not
  // on the descriptor.
  if (ipd != nullptr && DESC_Count(apd) > DESC_Count(ipd)) {
    const int rc = DESC_Grow(ipd, DESC_Count(apd));
    if (rc != 0) return FailCode(stmt, rc);
  }
  return 0;
}

DescRec* DESC_RecAt(int n, StmtHandle* stmt) {
  // Record 0 is never a parameter, so n below 1 gives null.
  if (stmt == nullptr || stmt->apd == nullptr || n < 1) return nullptr;
  return DESC_GetRec(stmt->apd, n);
}

DescRec* DESC_FindRec(int n, StmtHandle* stmt) {
  if (stmt == nullptr || stmt->ard == nullptr) return nullptr;
  DescRec* rec = DESC_GetRec(stmt->ard, n);
  // Only bound columns come back. A record that exists but has no data pointer counts as absent.
  return rec != nullptr && rec->data != nullptr ? rec : nullptr;
}

DRV_Return DRV_FreeHandleDescOp(void* h, va_list) {
  auto* desc = static_cast<DescHandle*>(h);
  // Implicitly allocated descriptors cannot be freed this way; they fail with ERR_AUTO_DESC and
  // stay.
  if (desc->allocType == kDescAllocAuto) return Fail(desc, ERR_AUTO_DESC);
  DESC_Free(desc);
  return SQL_SUCCESS;
}
