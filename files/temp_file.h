// temp_file.h - a new file under an unpredictable name in a given directory.
//
// The name is ".<output name>.<10 random letters or digits>", shortened at the output name's
// end so that it stays within the directory's name limit, whatever the output's length. It
// is created with O_CREAT | O_EXCL | O_NOFOLLOW: a file or link that already has the name
// (planted there or left by chance) is never opened, and another name is drawn.
#ifndef KVT_FILES_TEMP_FILE_H
#define KVT_FILES_TEMP_FILE_H

#include <functional>
#include <string>

namespace kvt::files {

struct TempFile {
    int fd = -1;
    std::string name;  // in the directory it was created in
};

// Draws one candidate name for `output_name` within `name_max` bytes.
std::string temp_name_for(const std::string& output_name, long name_max);

// Creates the file in the open directory `dir_fd`, readable and writable by its owner only.
// Gives fd -1 with errno set when no name could be created; `next_name` draws the candidates
// (temp_name_for by default).
TempFile create_temp_file(int dir_fd, const std::string& output_name,
                          const std::function<std::string()>& next_name = {});

}  // namespace kvt::files

#endif
