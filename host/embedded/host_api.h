// The subset of the MEX extension interface that the engine uses, implemented in-process by
// the embedded host. Standard names and signatures, so that the same engine sources build
// against a real host's mex.h.
#pragma once

#include <cstddef>

struct mxArray_tag;
typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// Array tests and access.
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsStruct(const mxArray* a);
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);
size_t mxGetNumberOfElements(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
double* mxGetPr(const mxArray* a);
// Copies a character array into buf (always terminated); nonzero when it had to truncate.
int mxGetString(const mxArray* a, char* buf, mwSize buflen);
// Field `name` of element `index` of a struct array, or null.
mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);

// Array creation, adoption of engine memory, destruction.
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
mxArray* mxCreateString(const char* text);
void mxSetPr(mxArray* a, double* pr);
int mxSetDimensions(mxArray* a, const mwSize* dims, mwSize ndims);
void mxDestroyArray(mxArray* a);

// Host memory: reclaimed when the call ends (normally or by error) unless made persistent.
void* mxCalloc(size_t n, size_t size);
void* mxRealloc(void* ptr, size_t size);
void mxFree(void* ptr);
void mexMakeMemoryPersistent(void* ptr);

// Special values.
double mxGetInf(void);
double mxGetNaN(void);
double mxGetEps(void);
bool mxIsNaN(double x);
bool mxIsInf(double x);

// Console, errors and warnings.
int mexPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void mexErrMsgTxt(const char* msg);
void mexWarnMsgTxt(const char* msg);

// The caller's workspace.
int mexPutVariable(const char* workspace, const char* name, const mxArray* a);
const mxArray* mexGetVariablePtr(const char* workspace, const char* name);
int mexEvalString(const char* command);
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
