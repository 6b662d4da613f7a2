// Configuration of the core services: a hierarchical key-value store behind
// CoConfigStoreI, reached only through CoConfiguration nodes. A node names one
// path ("\" + root name, then "\" + sub-key per level) and forwards typed
// reads and writes of the keys under it to its store. A missing key is a
// false result, never an exception.
#pragma once
#include <string>
#include <vector>

namespace acemu {

using CoStringArray = std::vector<std::string>;

class CoConfigStoreI {
 public:
  virtual ~CoConfigStoreI();
  // Each read answers true with the value when the key exists, else false
  // with `out` untouched; each write answers whether it was written.
  virtual bool GetDouble(const char* path, const char* key, double& out) = 0;
  virtual bool GetInt(const char* path, const char* key, int& out) = 0;
  virtual bool GetString(const char* path, const char* key, std::string& out) = 0;
  virtual bool SetDouble(const char* path, const char* key, double value) = 0;
  virtual bool SetInt(const char* path, const char* key, int value) = 0;
  virtual bool SetString(const char* path, const char* key, const std::string& value) = 0;
  virtual int QueryNode(const char* path) = 0;
  virtual bool QueryString(const char* text, std::string& out) = 0;
};

class CoConfiguration {
 public:
  // A root node on the core factory's store, asked for at each use.
  explicit CoConfiguration(const char* rootName);
  // A root node on the host's own store (not owned).
  CoConfiguration(CoConfigStoreI* store, const char* rootName);
  // A child: the parent's store (the host's, or else the factory's) and
  // path + "\" + subKey.
  CoConfiguration(const CoConfiguration& parent, const char* subKey);
  CoConfiguration(const CoConfiguration& other);
  CoConfiguration& operator=(const CoConfiguration& other);
  virtual ~CoConfiguration();

  const std::string& GetPath() const { return path_; }

  // The value cut to size - 1 characters and terminated; the buffer is
  // emptied first, so it is empty whenever the answer is false.
  bool GetString(const char* key, char* buffer, int size) const;
  bool SetString(const char* key, const char* value) const;
  bool GetInt(const char* key, int& out) const;
  bool SetInt(const char* key, int value) const;
  bool GetDouble(const char* key, double& out) const;
  bool SetDouble(const char* key, double value) const;
  int QueryNode() const;
  bool QueryString(const char* text, char* buffer, int size) const;

 private:
  // The host's store, or else the core factory's, asked for at each use.
  CoConfigStoreI* Store() const;

  CoConfigStoreI* store_ = nullptr;  // the host's; null for the factory's
  std::string path_;
};

// The core factory's store of last resort: it knows no key. For three keyboard
// keys it still writes a value while answering false.
class CoDefaultConfigStore : public CoConfigStoreI {
 public:
  ~CoDefaultConfigStore() override;
  bool GetDouble(const char* path, const char* key, double& out) override;
  bool GetInt(const char* path, const char* key, int& out) override;
  bool GetString(const char* path, const char* key, std::string& out) override;
  bool SetDouble(const char* path, const char* key, double value) override;
  bool SetInt(const char* path, const char* key, int value) override;
  bool SetString(const char* path, const char* key, const std::string& value) override;
  int QueryNode(const char* path) override;
  bool QueryString(const char* text, std::string& out) override;
  virtual bool GetSubKeys(const char* path, CoStringArray& out);
};

// Conversions of the store layer, all in the C locale.
double CoTextToDouble(const std::string& text);  // 0 when the text holds no number
int CoTextToInt(const std::string& text);        // 0 when the text holds no number
// The number at the start of `text` (after blanks and one "+"); false when
// the text begins with no number or the number is out of range.
bool CoParseDouble(const std::string& text, double& out);
bool CoParseInt(const std::string& text, int& out);
std::string CoDoubleToText(double value);        // "%7.3f"
std::string CoIntToText(int value);              // "%d"
// "%1011" -> 11: leading "%" and trailing line ends and blanks dropped; every
// character other than "0" adds 2 to the power of its place from the right.
unsigned CoBinaryTextToInt(const std::string& text);
// 11 -> "1011"; 0 -> "".
std::string CoIntToBinaryText(unsigned value);
// Cuts `text` at `separator`: each part up to the separator, separators that
// lead the rest dropped, the rest always added last.
CoStringArray CoSplitText(const std::string& text, char separator);

}  // namespace acemu
