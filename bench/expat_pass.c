/* A bare Expat pass over a file, as a whole process: the reference of the CAMT command-line
 * benchmark. Reads FILE in pieces of 5,000,000 bytes (the CAMT reader's piece size) and parses them
 * without handlers. Exit status 1 when the document is not well-formed.
 *
 *   bench_expat_pass FILE
 */

#include <expat.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 2;
    enum { kPiece = 5000000 };
    char* piece = malloc(kPiece);
    XML_Parser p = XML_ParserCreate(NULL);
    int ok = 1;
    for (;;) {
        const size_t n = fread(piece, 1, kPiece, in);
        const int last = n < kPiece;
        if (XML_Parse(p, piece, (int)n, last) == XML_STATUS_ERROR) {
            ok = 0;
            break;
        }
        if (last) break;
    }
    XML_ParserFree(p);
    free(piece);
    fclose(in);
    return ok ? 0 : 1;
}
