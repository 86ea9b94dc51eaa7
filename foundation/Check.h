// The project's runtime check: reports a failed condition (expression text, file, line) on
// stderr in every build and lets the caller go on with its documented failure result.
// For bad input that the caller must survive; programmer errors that cannot be survived use
// AssertionFailed (referencecount.h).
#pragma once

// Writes "Assertion failed: <expr>, file <file>, line <line>" and a line feed to stderr.
void OrvCheckFailed(const char* expression, const char* file, int line);
// Number of failed checks in this process so far (for tests).
int OrvCheckFailureCount();

// Evaluates to the condition; reports it when false.
#define ORV_CHECK(cond) ((cond) ? true : (OrvCheckFailed(#cond, __FILE__, __LINE__), false))
// The same, reporting `text` as the expression.
#define ORV_CHECK_AS(cond, text) ((cond) ? true : (OrvCheckFailed(text, __FILE__, __LINE__), false))
