// The errors the core collections raise. They are the standard exception families (out of
// range, invalid argument, logic error), named after what they report so that callers can
// catch precisely; what() is the message text alone, the argument name is kept apart.
#pragma once

#include <stdexcept>
#include <string>

namespace skiff {

// An index or count outside what the collection holds.
class ArgumentOutOfRangeException : public std::out_of_range {
 public:
  explicit ArgumentOutOfRangeException(
      std::string paramName, const std::string& message = "Specified argument was out of the range of valid values.")
      : std::out_of_range(message), paramName_(std::move(paramName)) {}
  const std::string& paramName() const { return paramName_; }

 private:
  std::string paramName_;
};

// An argument that is wrong as a whole (a range beyond the list, a duplicate key).
class ArgumentException : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A key that is not in a dictionary.
class KeyNotFoundException : public std::out_of_range {
 public:
  KeyNotFoundException() : std::out_of_range("The given key was not present in the dictionary.") {}
};

// A call that the object's state does not allow (a list changed under its enumerator).
class InvalidOperationException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Use of something already released.
class ObjectDisposedException : public InvalidOperationException {
 public:
  explicit ObjectDisposedException(const std::string& objectName)
      : InvalidOperationException("Cannot access a disposed object. Object name: '" + objectName + "'."),
        objectName_(objectName) {}
  const std::string& objectName() const { return objectName_; }

 private:
  std::string objectName_;
};

}  // namespace skiff
