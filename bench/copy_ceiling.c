// SPDX-License-Identifier: MIT
// The file system's ceiling for a batch: the files of a folder copied into a new
// folder on THREADS threads, each file read whole and written as a new file, as
// plainly as C allows (no temporary, no sync). A batch that makes the same files
// can go no faster than this.
//
// usage: copy_ceiling FROM TO THREADS (TO new, or empty)
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char** names;
static size_t count;
static atomic_size_t next;
static int from, to;

static void* copy(void* unused)
{
    (void)unused;
    static _Thread_local char buffer[1 << 20];
    for (size_t i; (i = atomic_fetch_add(&next, 1)) < count;) {
        const int in = openat(from, names[i], O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            perror(names[i]);
            exit(1);
        }
        const ssize_t n = read(in, buffer, sizeof buffer);
        close(in);
        const int out = openat(to, names[i], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (n < 0 || out < 0 || write(out, buffer, (size_t)n) != n || close(out) != 0) {
            perror(names[i]);
            exit(1);
        }
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: copy_ceiling FROM TO THREADS\n", stderr);
        return 2;
    }
    const int threads = atoi(argv[3]);
    DIR* dir = opendir(argv[1]);
    if (!dir || (mkdir(argv[2], 0777) != 0 && errno != EEXIST)) {
        perror(argv[2]);
        return 1;
    }
    size_t room = 1024;
    names = malloc(room * sizeof *names);
    for (struct dirent* e; (e = readdir(dir));) {
        if (e->d_name[0] == '.') continue;
        if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    from = dirfd(dir);
    to = open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC);
    pthread_t* pool = malloc((size_t)threads * sizeof *pool);
    for (int t = 0; t < threads; ++t) pthread_create(&pool[t], NULL, copy, NULL);
    for (int t = 0; t < threads; ++t) pthread_join(pool[t], NULL);
    return 0;
}
