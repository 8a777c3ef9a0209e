/*
 * Turns delimited text into a table of text columns. ParseDelimited pulls records one at a time
 * from RecordReader, which walks the text with a single position and refills the same vector of
 * fields on each call. The first record that is not blank becomes the header and sets the width;
 * later ones append one cell to each column. Next returns false both at the end and on an error,
 * so the caller tells them apart by whether the problem string was filled. A failure leaves the
 * table without columns.
 */
#include "study/csv_reader.h"

#include <vector>

#include "study/text.h"
#include "study/values.h"

namespace kelvora::study {

namespace {

// Splits the text into records of fields. Returns false with `error` set (without the
// source) on a quote that is not closed or text after a closing quote.
class RecordReader {
 public:
  // Keeps a reference to the text, not a copy, so the string must outlive the reader.
  RecordReader(const std::string& text, char separator) : text_(text), separator_(separator) {
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  }

  // The next record that is not blank; false at the end or on an error.
  bool Next(std::vector<std::string>* fields, std::string* error) {
    for (;;) {
      if (pos_ >= text_.size()) return false;
      if (!ReadRecord(fields, error)) return false;
      // A blank line reads as one empty field. The quoted_ test keeps a line that holds only a
      // pair of quotes: that is a record with one empty value.
      if (!(fields->size() == 1 && (*fields)[0].empty() && !quoted_)) return true;
    }
  }

  size_t records() const { return records_; }

 private:
  bool AtLineEnd() const {
    // A carriage return ends a line only when a line feed follows; alone it is field content.
    return text_[pos_] == '\n' ||
           (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
  }
  void SkipLineEnd() { pos_ += text_[pos_] == '\r' ? 2 : 1; }

  bool ReadRecord(std::vector<std::string>* fields, std::string* error) {
    fields->assign(1, "");
    quoted_ = false;
    ++records_;
    bool fieldStart = true;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // A quote opens a quoted field only at the field's start; in ab"c it is kept as an ordinary
      // character.
      if (fieldStart && c == '"') {
        quoted_ = true;
        if (!ReadQuoted(&fields->back(), error)) return false;
        fieldStart = false;
        continue;
      }
      if (c == separator_) {
        fields->emplace_back();
        fieldStart = true;
        ++pos_;
      } else if (AtLineEnd()) {
        SkipLineEnd();
        return true;
      } else if (!fieldStart && PreviousWasClosingQuote()) {
        *error = "text after the closing quote of a field";
        return false;
      } else {
        fields->back() += c;
        fieldStart = false;
        ++pos_;
      }
    }
    // Text that ends without a line break still yields its last record; after a trailing separator
    // that record ends in an empty field.
    return true;
  }

  // Reads a quoted field from its opening quote up to and including its closing quote.
  bool ReadQuoted(std::string* field, std::string* error) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        *error = "a quoted field is not closed";
        return false;
      }
      if (text_[pos_] == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          *field += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        // Marks the position just after the closing quote. Only a separator or a line end may come
        // there; an ordinary character met while pos_ still equals closedAt_ is refused.
        closedAt_ = pos_;
        return true;
      }
      *field += text_[pos_++];
    }
  }

  bool PreviousWasClosingQuote() const { return closedAt_ == pos_ && pos_ > 0; }

  const std::string& text_;
  const char separator_;
  size_t pos_ = 0;
  size_t closedAt_ = static_cast<size_t>(-1);
  size_t records_ = 0;
  bool quoted_ = false;
};

bool AllNumbers(const std::vector<std::string>& fields) {
  for (const std::string& f : fields) {
    double v = 0;
    if (!ParseNumber(f, &v)) return false;
  }
  return true;
}

}  // namespace

bool ParseDelimited(const std::string& text, char separator, const std::string& source,
                    Table* table, std::string* error) {
  table->columns.clear();
  RecordReader reader(text, separator);
  std::vector<std::string> fields;
  std::string problem;
  if (!reader.Next(&fields, &problem)) {
    *error = source + ": " +
             (problem.empty() ? "no header row (the table is empty)" : "header row: " + problem);
    return false;
  }
  if (AllNumbers(fields)) {
    *error = source + ": no header row (the first row holds only numbers)";
    return false;
  }
  for (size_t j = 0; j < fields.size(); ++j) {
    const size_t bad = FirstNonUtf8(fields[j]);
    if (bad != std::string::npos) {
      *error = source + ": the header's column " + std::to_string(j + 1) + " " +
               NotUtf8(fields[j], bad);
      table->columns.clear();
      return false;
    }
    table->columns.push_back(Column::Texts(fields[j]));
  }
  const size_t width = fields.size();
  size_t row = 0;
  while (reader.Next(&fields, &problem)) {
    ++row;
    if (fields.size() != width) {
      *error = source + ": row " + std::to_string(row) + " has " + std::to_string(fields.size()) +
               " fields, the header has " + std::to_string(width);
      table->columns.clear();
      return false;
    }
    for (size_t j = 0; j < width; ++j) {
      const size_t bad = FirstNonUtf8(fields[j]);
      if (bad != std::string::npos) {
        *error = source + ": row " + std::to_string(row) + ", column \"" +
                 table->columns[j].name + "\" " + NotUtf8(fields[j], bad);
        table->columns.clear();
        return false;
      }
      table->columns[j].texts.push_back(std::move(fields[j]));
    }
  }
  // The loop ended on an error, not at the end of the text. The failing record was never counted,
  // so row + 1 names it: a fault in the first record below the header is in row 1.
  if (!problem.empty()) {
    *error = source + ": row " + std::to_string(row + 1) + ": " + problem;
    table->columns.clear();
    return false;
  }
  return true;
}

char SeparatorFor(const std::string& path) {
  const std::string suffix = ".tsv";
  const bool tsv = path.size() >= suffix.size() &&
                   path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  return tsv ? '\t' : ',';
}

}  // namespace kelvora::study
