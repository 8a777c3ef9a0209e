// Keys of the data and the choice of data source: the data argument, a DATA matrix written
// as text, or separate column entries.
#include <cstring>

#include "records/dataset.h"
#include "prefs/keys.h"
#include "runtime/errors.h"
#include "runtime/keyword.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Reads the data keys into lists held in the walk state and later builds one data set from a
// single source. A data argument wins over a DATA matrix in the text, which wins over separate
// columns; a source that loses only causes a warning. Each source is reduced to column pointers
// and a row stride before ConstructDataSet is called. The enumerators here must keep the order of
// the keys DATA_X to DATA_WRONG, because a column index is computed as the distance from kDataX.
enum Column { kX, kY, kN, kRight, kWrong };

// Places the second and third columns of a three-column source by the layout.
void PlaceColumns(uint32_t format, const double* second, const double* third, const double** y,
                  const double** n, const double** r, const double** w) {
  *y = *n = *r = *w = nullptr;
  // The numbers are the positions in the list XYN, XRW, XRN given to MatchString. Both 1 and the
  // unset format 0 take the default branch, and columns the layout does not supply stay null.
  switch (format) {
    case 2:
      *r = second;
      *w = third;
      break;
    case 3:
      *r = second;
      *n = third;
      break;
    default:
      *y = second;
      *n = third;
      break;
  }
}

DataSet* FromMatrix(matrix* m, uint32_t* format) {
  if (m_getsize(m, 2) != 3) VekError("data matrix must have three columns");
  const int32_t rows = m_getsize(m, 1);
  // With three columns, any further dimension of more than one element makes the total exceed 3 *
  // rows. The product is taken in 64 bits because it would overflow 32 bits beyond 715827882 rows.
  if (static_cast<int64_t>(m_mass(m)) != 3 * static_cast<int64_t>(rows))
    VekError("data matrix must be two-dimensional");
  // Columns are reached through the matrix's own step: with a step of 10 they start at offsets 0,
  // 10 and 20.
  const int32_t columnStep = m_getstep(m, 2);
  const double* x = m->data;
  const double *y, *n, *r, *w;
  PlaceColumns(*format, m->data + columnStep, m->data + 2 * columnStep, &y, &n, &r, &w);
  return ConstructDataSet(static_cast<uint32_t>(rows), m_getstep(m, 1), x, y, n, r, w,
                          "data matrix", format);
}

DataSet* FromText(PrefsState& s) {
  uint32_t firstLength = 0;
  uint32_t lastLength = 0;
  const char* first = FindVariableInBatch(s.batch, "DATA", &firstLength, kFirst);
  const char* last = FindVariableInBatch(s.batch, "DATA", &lastLength, kLast);
  // Searching from both ends finds the same entry when there is only one, so different pointers
  // mean that DATA was given more than once.
  if (first != last) VekWarning("one or more data matrices in the preference string will be ignored");
  if (s.nDataText % 3 != 0)
    VekError("if data are supplied as text, the matrix should have three columns");
  const double* v = s.dataText;
  const double *y, *n, *r, *w;
  uint32_t* format = &s.settings->dataFormat;
  // The text is written row by row, so the columns start at neighbouring numbers and advance by 3.
  // "1 2 3 4 5 6" gives two rows, with x taken from 1 and 4.
  PlaceColumns(*format, v + 1, v + 2, &y, &n, &r, &w);
  return ConstructDataSet(s.nDataText / 3, 3, v, y, n, r, w, "data matrix", format);
}

DataSet* FromColumns(PrefsState& s) {
  uint32_t rows = 0;
  for (int c = 0; c < kDataColumns; c++) {
    // Absent and empty columns are skipped, and the first filled one sets the row count for the
    // others: 5 values of X with 4 of N is an error.
    if (s.nColumns[c] == 0) continue;
    if (rows == 0)
      rows = s.nColumns[c];
    else if (s.nColumns[c] != rows)
      VekError("lengths of DATA fields are mismatched");
  }
  return ConstructDataSet(rows, 1, s.columns[kX], s.columns[kY], s.columns[kN],
                          s.columns[kRight], s.columns[kWrong],
                          "DATA fields of preference string", &s.settings->dataFormat);
}

}  // namespace

void ReadDataKey(PrefsState& s, int key, const char* value, uint32_t length) {
  const char* name = KeyName(key);
  switch (key) {
    case kDataX:
    case kDataY:
    case kDataN:
    case kDataRight:
    case kDataWrong: {
      const int c = key - kDataX;
      // No bounds are set on the count, so an empty entry gives null and 0 and is treated as a
      // column that was not given.
      s.columns[c] = ReadDoubles(value, length, nullptr, &s.nColumns[c], 0, 0, name);
      break;
    }
    case kData:
      s.dataText = ReadDoubles(value, length, nullptr, &s.nDataText, 0, 0, "data matrix");
      break;
    case kMatrixFormat: {
      char word[kWordSize];
      ReadWord(value, length, word);
      s.settings->dataFormat = static_cast<uint32_t>(
          MatchString(name, word, false, false, true, 3, "XYN", "XRW", "XRN"));
      break;
    }
    default:
      Bug("ReadDataKey(): key %d is not a data key", key);
  }
}

void FinishDataKey(PrefsState& s, int key) {
  // The other data keys need no default, because a zeroed state already means they are absent.
  if (key == kMatrixFormat && !s.read[key]) s.settings->dataFormat = 0;
}

DataSet* BuildDataSet(PrefsState& s, matrix* dataMatrix) {
  DataSet* data = nullptr;
  // An argument with no elements counts as not given, which leaves the text sources in play.
  if (dataMatrix != nullptr && m_mass(dataMatrix) > 0 && dataMatrix->data != nullptr)
    data = FromMatrix(dataMatrix, &s.settings->dataFormat);

  if (s.nDataText > 0) {
    if (data != nullptr)
      VekWarning("the data matrix in the preference string will be ignored");
    else
      data = FromText(s);
  }
  // The list is released even when a data argument took precedence and it was never used.
  Destroy(s.dataText);
  s.dataText = nullptr;

  // One filled column is enough to make the columns a source.
  bool anyColumn = false;
  for (int c = 0; c < kDataColumns; c++) anyColumn = anyColumn || s.nColumns[c] > 0;
  if (anyColumn) {
    if (data != nullptr)
      VekWarning("data given by #DATA_... fields of preference string will be ignored");
    else
      data = FromColumns(s);
  }
  for (int c = 0; c < kDataColumns; c++) {
    Destroy(s.columns[c]);
    s.columns[c] = nullptr;
  }

  if (data == nullptr) VekError("no data supplied!");
  return data;
}

}  // namespace kelvora
