// The libpq functions of the class connection, loading the library when the first of them is called
// (ondemand/library.h): only a program that talks to a class server ever maps it. Without the
// library, or with one that lacks any of these functions, libpqProblem() says why and no connection
// is tried.
#include "class/connection.h"
#include "ondemand/library.h"

#include <libpq-fe.h>

namespace {

// Built on the first call and shared by every forwarder and libpqProblem(), so they all look into
// the same library; C++ makes the initialization of a local static happen once even with several
// threads.
ondemand::Library& libpq()
{
    static ondemand::Library library("libpq.so.5");
    return library;
}

// Self is the address of the wrapper being defined. Result is deduced from the fallback, which is
// why the wrappers cast nullptr to their own pointer type. The name comes from the wrapper's
// __func__, so it must stay an argument (here __func__ would be "forward"), and a wrapper must
// bear exactly the name of the libpq function it stands for.
template <auto Self, typename Result, typename... Args>
auto forward(const char* name, Result unavailable, Args... args)
{
    return ondemand::call<Self>(libpq(), name, unavailable, args...);
}

// With no value to give back, a function that cannot be resolved simply makes the call do nothing.
template <auto Self, typename... Args>
void forwardVoid(const char* name, Args... args)
{
    if (const auto function = ondemand::resolve<Self>(libpq(), name))
        function(args...);
}

} // namespace

namespace kousuan::classroom {

// Worked out once and kept for the life of the process. The list has to name every function
// wrapped below: one left out would not be reported here and would show only as its fallback value
// in the middle of a connection.
const std::string& libpqProblem()
{
    static const std::string why = libpq().lacking(
        {"PQconnectdbParams", "PQstatus", "PQerrorMessage", "PQfinish", "PQexec", "PQexecParams",
         "PQresultStatus", "PQresultErrorField", "PQresultErrorMessage", "PQntuples", "PQnfields", "PQgetvalue",
         "PQgetlength", "PQgetisnull", "PQclear", "PQencryptPasswordConn", "PQfreemem", "PQconninfoParse", "PQconninfoFree",
         "PQserverVersion", "PQconnectStartParams", "PQconnectPoll", "PQsocket", "PQsetErrorVerbosity",
         "PQsetnonblocking", "PQsendQueryParams", "PQflush", "PQconsumeInput", "PQisBusy", "PQgetResult"});
    return why;
}

} // namespace kousuan::classroom

extern "C" {

// The fallbacks here are libpq's own answers for failure, so callers need no separate path for a
// missing library; a null connection is what libpq returns when it cannot allocate one.
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    return forward<&PQconnectdbParams>(__func__, static_cast<PGconn*>(nullptr), keywords, values, expand_dbname);
}

// Also libpq's answer for a null connection, which is what the connecting functions fall back to.
ConnStatusType PQstatus(const PGconn* conn)
{
    return forward<&PQstatus>(__func__, CONNECTION_BAD, conn);
}

char* PQerrorMessage(const PGconn* conn)
{
    // A writable array, because the return type is char* and a literal is const; static, so the
    // pointer outlives the call. Callers can read it as a string without a null check.
    static char nothing[] = "";
    return forward<&PQerrorMessage>(__func__, static_cast<char*>(nothing), conn);
}

void PQfinish(PGconn* conn)
{
    forwardVoid<&PQfinish>(__func__, conn);
}

PGresult* PQexec(PGconn* conn, const char* query)
{
    return forward<&PQexec>(__func__, static_cast<PGresult*>(nullptr), conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat)
{
    return forward<&PQexecParams>(__func__, static_cast<PGresult*>(nullptr), conn, command, nParams, paramTypes,
                                  paramValues, paramLengths, paramFormats, resultFormat);
}

// libpq reports a null result as PGRES_FATAL_ERROR too, so the null from PQexec's fallback reads
// as a failed statement.
ExecStatusType PQresultStatus(const PGresult* res)
{
    return forward<&PQresultStatus>(__func__, PGRES_FATAL_ERROR, res);
}

char* PQresultErrorField(const PGresult* res, int fieldcode)
{
    return forward<&PQresultErrorField>(__func__, static_cast<char*>(nullptr), res, fieldcode);
}

char* PQresultErrorMessage(const PGresult* res)
{
    static char nothing[] = "";
    return forward<&PQresultErrorMessage>(__func__, static_cast<char*>(nothing), res);
}

int PQntuples(const PGresult* res)
{
    return forward<&PQntuples>(__func__, 0, res);
}

int PQnfields(const PGresult* res)
{
    return forward<&PQnfields>(__func__, 0, res);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num)
{
    static char nothing[] = "";
    return forward<&PQgetvalue>(__func__, static_cast<char*>(nothing), res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num)
{
    return forward<&PQgetlength>(__func__, 0, res, tup_num, field_num);
}

// 1 means NULL, in keeping with the empty value and zero length that the two functions above fall
// back to.
int PQgetisnull(const PGresult* res, int tup_num, int field_num)
{
    return forward<&PQgetisnull>(__func__, 1, res, tup_num, field_num);
}

void PQclear(PGresult* res)
{
    forwardVoid<&PQclear>(__func__, res);
}

char* PQencryptPasswordConn(PGconn* conn, const char* passwd, const char* user, const char* algorithm)
{
    return forward<&PQencryptPasswordConn>(__func__, static_cast<char*>(nullptr), conn, passwd, user, algorithm);
}

void PQfreemem(void* ptr)
{
    forwardVoid<&PQfreemem>(__func__, ptr);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg)
{
    // Cleared before forwarding, so that without the library the caller does not read or free an
    // unset pointer.
    if (errmsg)
        *errmsg = nullptr;
    return forward<&PQconninfoParse>(__func__, static_cast<PQconninfoOption*>(nullptr), conninfo, errmsg);
}

void PQconninfoFree(PQconninfoOption* connOptions)
{
    forwardVoid<&PQconninfoFree>(__func__, connOptions);
}

int PQserverVersion(const PGconn* conn)
{
    return forward<&PQserverVersion>(__func__, 0, conn);
}

PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    return forward<&PQconnectStartParams>(__func__, static_cast<PGconn*>(nullptr), keywords, values, expand_dbname);
}

// Ends a polling loop; a reading or writing state would have the caller wait on a socket that is
// -1.
PostgresPollingStatusType PQconnectPoll(PGconn* conn)
{
    return forward<&PQconnectPoll>(__func__, PGRES_POLLING_FAILED, conn);
}

int PQsocket(const PGconn* conn)
{
    return forward<&PQsocket>(__func__, -1, conn);
}

PGVerbosity PQsetErrorVerbosity(PGconn* conn, PGVerbosity verbosity)
{
    return forward<&PQsetErrorVerbosity>(__func__, PQERRORS_DEFAULT, conn, verbosity);
}

// Success is 0 for this function, so failure must be -1; for PQsendQueryParams and PQconsumeInput
// success is 1 and failure 0.
int PQsetnonblocking(PGconn* conn, int arg)
{
    return forward<&PQsetnonblocking>(__func__, -1, conn, arg);
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat)
{
    return forward<&PQsendQueryParams>(__func__, 0, conn, command, nParams, paramTypes, paramValues, paramLengths,
                                       paramFormats, resultFormat);
}

int PQflush(PGconn* conn)
{
    return forward<&PQflush>(__func__, -1, conn);
}

int PQconsumeInput(PGconn* conn)
{
    return forward<&PQconsumeInput>(__func__, 0, conn);
}

// Not busy, so a loop that waits for input until the result is complete ends and goes on to
// PQgetResult.
int PQisBusy(PGconn* conn)
{
    return forward<&PQisBusy>(__func__, 0, conn);
}

// Null is libpq's sign that no results are left, so a loop that drains them stops.
PGresult* PQgetResult(PGconn* conn)
{
    return forward<&PQgetResult>(__func__, static_cast<PGresult*>(nullptr), conn);
}

} // extern "C"
