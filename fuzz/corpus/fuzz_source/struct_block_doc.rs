/** Block {value}
 * continued */
struct Block {
    value: u32,
}
