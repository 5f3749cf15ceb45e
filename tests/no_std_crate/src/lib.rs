#![no_std]
#![deny(warnings)]

use core::fmt::{self, Write};

#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
/// Device error
pub enum DeviceError<T> {
    /// timeout after {0} ms
    Timeout(u32),
    /// register {register:#04x} read {value}
    Register { register: u8, value: T },
    /// busy
    Busy,
}

#[derive(quillmark::Display)]
/// sensor {id} at {celsius:.1} C
pub struct Reading {
    pub id: u8,
    pub celsius: f32,
}

#[derive(quillmark::Display)]
pub enum Never {}

/// Formats into a fixed buffer, the way code without an allocator does.
pub struct Buffer {
    bytes: [u8; 64],
    len: usize,
}

impl Write for Buffer {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        let end = self.len + text.len();
        let slot = self.bytes.get_mut(self.len..end).ok_or(fmt::Error)?;
        slot.copy_from_slice(text.as_bytes());
        self.len = end;
        Ok(())
    }
}

pub fn render(message: &dyn fmt::Display, buffer: &mut Buffer) -> fmt::Result {
    write!(buffer, "{message}")
}

pub fn never(value: &Never) -> &dyn fmt::Display {
    value
}
