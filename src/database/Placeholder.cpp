// Placeholder so the library exists before its first source lands; removed with it.
namespace jk::database {}
