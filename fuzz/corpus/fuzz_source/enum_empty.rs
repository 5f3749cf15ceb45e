
enum Never {}
